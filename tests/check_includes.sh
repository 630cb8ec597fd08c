#!/usr/bin/env bash
# The include direction of the layers (see docs/ARCHITECTURE.md). Each layer is a library that links
# only the layers below it, so a call upwards or sideways does not link; this check guards what the link
# line cannot see: a header used only for its types, interfaces or inline code.
#  - foundation/ includes itself only: it knows nothing of races;
#  - racedata/ (the event's data module) the foundation and itself;
#  - a feature's core (desk/, timing/, office/, exchange/ at their root) the foundation, the data
#    module and itself, never another feature;
#  - a feature's reports (desk/reports/, office/reports/) also its own core and the report engine;
#  - the report engine (reports/) the foundation and itself: no feature, no window;
#  - the widget kit (widgets/) the foundation and itself; the report preview (reports/ui/) also the
#    engine and the kit;
#  - a feature's windows (its ui/) what its core and reports may, its core and reports, the kit and the
#    preview: never the frame, another feature or the platform;
#  - platform/ itself and the interfaces it implements; app/ (the program's GUI-free start) the
#    foundation, the data module and itself;
#  - the frame (app/ui/) everything but the platform, whose services the program's start
#    (app/ui/main.cpp, app/services/) makes and hands it;
#  - cli/ (kolmary-cli) the GUI-free layers, the reports, the platform and itself: a command calls the
#    same core operation as the window, never the window.
#
# Usage: check_includes.sh SOURCE_DIR   prints every include against the direction; exit 1 if any
#        check_includes.sh --self-test  shows on a small tree that each rule is caught
set -euo pipefail

Features=(desk timing office exchange)
# The interface headers the platform implements.
PlatformInterfaces=(foundation/Clock.h foundation/SafeFile.h foundation/KolmaryError.h foundation/PagePrinter.h
    foundation/WebUploader.h timing/Beeper.h timing/ComPort.h timing/LinkTransport.h timing/SystemClockSetter.h
    exchange/WebDownloader.h exchange/MailSender.h desk/LiveResults.h)

includes() {
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"
}

# Generated files (uic forms, moc output, the version header) belong to the file that includes them.
generated() {
    [[ "$1" == ui_*.h || "$1" == *.moc || "$1" == moc_*.cpp || "$1" == KolmaryVersion.h ]]
}

# A header at the root of a folder.
atRoot() {
    [[ "$2" =~ ^$1/[^/]+$ ]]
}

gui_free() { # the foundation and the data module
    atRoot foundation "$1" || atRoot racedata "$1"
}

anyFeatureCore() {
    local f
    for f in "${Features[@]}"; do atRoot "$f" "$1" && return 0; done
    return 1
}

anyFeatureReports() {
    local f
    for f in "${Features[@]}"; do atRoot "$f/reports" "$1" && return 0; done
    return 1
}

# Whether the file may include the header; prints the reason when not.
allowed() {
    local rel=$1 inc=$2 f
    case "$rel" in
    foundation/*) atRoot foundation "$inc" || { echo "the foundation includes a race or feature header"; return; } ;;
    racedata/*) gui_free "$inc" || { echo "the data module includes a feature, a window or the platform"; return; } ;;
    reports/ui/*)
        atRoot foundation "$inc" || atRoot reports "$inc" || atRoot widgets "$inc" || atRoot reports/ui "$inc" ||
            { echo "the report preview includes a feature, the frame or the platform"; return; } ;;
    reports/*) atRoot foundation "$inc" || atRoot reports "$inc" ||
        { echo "the report engine includes a feature, a window or the platform"; return; } ;;
    widgets/*) atRoot foundation "$inc" || atRoot widgets "$inc" ||
        { echo "the widget kit includes more than the foundation and itself"; return; } ;;
    platform/*)
        [[ "$inc" == platform/* ]] && return
        for f in "${PlatformInterfaces[@]}"; do [[ "$inc" == "$f" ]] && return; done
        echo "the platform includes a header that is not one of its interfaces"
        return ;;
    cli/*) gui_free "$inc" || anyFeatureCore "$inc" || anyFeatureReports "$inc" || atRoot reports "$inc" ||
        [[ "$inc" == platform/* || "$inc" == cli/* ]] ||
        { echo "the command-line tool includes a window or the widget kit"; return; } ;;
    app/ui/main.cpp | app/services/*) ;; # the program's start makes the platform's services
    app/ui/*) [[ "$inc" == platform/* ]] &&
        { echo "the frame includes the platform instead of taking its services"; return; } ;;
    app/*) gui_free "$inc" || atRoot app "$inc" ||
        { echo "the program's start includes a feature, a window or the platform"; return; } ;;
    *)
        for f in "${Features[@]}"; do
            if atRoot "$f" "$rel"; then
                gui_free "$inc" || atRoot "$f" "$inc" ||
                    { echo "the core of $f includes another feature, a report, a window or the platform"; return; }
            elif [[ "$rel" == $f/reports/* ]]; then
                gui_free "$inc" || atRoot "$f" "$inc" || atRoot "$f/reports" "$inc" || atRoot reports "$inc" ||
                    { echo "a report of $f includes another feature, a window or the platform"; return; }
            elif [[ "$rel" == $f/ui/* ]]; then
                gui_free "$inc" || atRoot "$f" "$inc" || atRoot "$f/reports" "$inc" || atRoot reports "$inc" ||
                    atRoot reports/ui "$inc" || atRoot widgets "$inc" || atRoot "$f/ui" "$inc" ||
                    { echo "a window of $f includes the frame, another feature or the platform"; return; }
            fi
        done ;;
    esac
}

check() {
    local root=$1 bad=0 file rel inc why
    cd "$root"
    while IFS= read -r file; do
        rel=${file#./}
        while IFS= read -r inc; do
            [[ -z "$inc" ]] && continue
            generated "$inc" && continue
            why=$(allowed "$rel" "$inc")
            if [[ -n "$why" ]]; then
                echo "$rel: #include \"$inc\": $why"
                bad=1
            fi
        done < <(includes "$file")
    done < <(find . \( -path ./build -o -path ./.git -o -path ./tests -o -path ./bench \) -prune -o \
        -type f \( -name '*.h' -o -name '*.cpp' \) -print | sort)
    return $bad
}

selfTest() {
    local tree failures=0
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' RETURN
    mkdir -p "$tree"/{foundation,racedata,app/ui,app/services,desk/ui,desk/reports,timing/ui,office/ui,widgets}
    mkdir -p "$tree"/{platform/net,reports/ui,cli}
    # A tree that keeps the direction passes.
    local good=(
        'foundation/Dataset.cpp|foundation/Database.h'
        'racedata/TDM.cpp|foundation/Dataset.h'
        'desk/Placings.cpp|racedata/TDM.h'
        'desk/ui/A.cpp|desk/Placings.h widgets/DatasetGrid.h desk/ui/A.h ui_A.h desk/reports/ResultsReport.h reports/ui/ReportPreview.h'
        'desk/reports/ResultsReport.cpp|desk/ResultsExport.h reports/ReportEngine.h foundation/Dataset.h'
        'reports/ReportEngine.cpp|foundation/PagePrinter.h reports/Expression.h'
        'reports/ui/ReportPreview.cpp|foundation/Prompts.h reports/ReportEngine.h widgets/QtPrompts.h'
        'widgets/DatasetGrid.cpp|foundation/Dataset.h'
        'platform/SerialComPort.cpp|timing/ComPort.h platform/Tone.h foundation/PagePrinter.h'
        'platform/net/Download.cpp|exchange/WebDownloader.h desk/LiveResults.h platform/net/A.h'
        'app/Startup.cpp|racedata/TDM.h foundation/Backup.h app/Startup.h'
        'app/ui/Frame.cpp|desk/ui/A.h timing/ui/B.h app/ui/FrameServices.h'
        'app/services/PlatformServices.cpp|app/ui/FrameServices.h platform/Tone.h'
        'app/ui/main.cpp|app/ui/Kolmary1.h platform/Tlaciaren.h'
        'cli/StartCommands.cpp|timing/StartAllocation.h cli/Cli.h desk/reports/ResultsReport.h platform/UdpLink.h'
    )
    local c file incs inc
    for c in "${good[@]}"; do
        file=${c%%|*}
        : >"$tree/$file"
        for inc in ${c#*|}; do printf '#include "%s"\n' "$inc" >>"$tree/$file"; done
    done
    if ! check "$tree" >/dev/null; then
        echo "self-test: a tree that keeps the direction was refused:"
        check "$tree" || true
        failures=1
    fi
    # Each kind of wrong include is caught.
    local cases=(
        'foundation/B.cpp|racedata/TDM.h'
        'foundation/B.cpp|desk/Placings.h'
        'racedata/B.cpp|timing/Stopky.h'
        'desk/B.cpp|exchange/WebDownloader.h'
        'desk/B.cpp|reports/ReportEngine.h'
        'timing/B.cpp|timing/ui/MeranieTab.h'
        'desk/reports/B.cpp|office/StartListPrint.h'
        'desk/reports/B.cpp|widgets/DatasetGrid.h'
        'reports/B.cpp|desk/ResultsExport.h'
        'reports/B.cpp|racedata/TDM.h'
        'reports/B.cpp|widgets/DatasetGrid.h'
        'reports/B.cpp|reports/ui/ReportPreview.h'
        'reports/ui/B.cpp|desk/ui/ResultsTab.h'
        'reports/ui/B.cpp|platform/Tone.h'
        'reports/ui/B.cpp|racedata/TDM.h'
        'widgets/B.cpp|racedata/TDM.h'
        'widgets/B.cpp|app/ui/Kolmary2.h'
        'widgets/B.cpp|platform/Tone.h'
        'desk/ui/B.cpp|app/ui/Kolmary1.h'
        'desk/ui/B.cpp|office/ui/StartListD.h'
        'desk/ui/B.cpp|office/reports/StartListReport.h'
        'timing/ui/B.cpp|platform/Tone.h'
        'timing/ui/B.cpp|desk/Placings.h'
        'platform/B.cpp|timing/Stopky.h'
        'platform/B.cpp|office/Documents.h'
        'platform/net/B.cpp|exchange/RegistrationsImport.h'
        'app/B.cpp|widgets/DatasetGrid.h'
        'app/B.cpp|desk/Placings.h'
        'app/ui/B.cpp|platform/Tone.h'
        'app/ui/B.cpp|platform/net/ResultsWebServer.h'
        'cli/B.cpp|timing/ui/StartNumbersTab.h'
        'cli/B.cpp|widgets/TabSupport.h'
        'cli/B.cpp|reports/ui/ReportPreview.h'
    )
    for c in "${cases[@]}"; do
        file=${c%%|*}
        inc=${c#*|}
        printf '#include "%s"\n' "$inc" >"$tree/$file"
        if check "$tree" >/dev/null; then
            echo "self-test: $file including $inc was not caught"
            failures=1
        fi
        rm "$tree/$file"
    done
    [[ $failures == 0 ]] && echo "self-test: every rule holds on its own"
    return $failures
}

if [[ "${1:-}" == "--self-test" ]]; then
    selfTest
elif [[ -n "${1:-}" ]]; then
    if check "$1"; then
        echo "include direction holds"
    else
        exit 1
    fi
else
    echo "usage: $0 SOURCE_DIR | --self-test" >&2
    exit 2
fi
