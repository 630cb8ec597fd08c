#!/usr/bin/env bash
# The include direction of the layers (see docs/ARCHITECTURE.md):
#  - the GUI-free code at the root of app/, desk/, timing/, office/ and exchange/ includes no window,
#    no widget kit and no platform code;
#  - widgets/ (the window kit) includes that GUI-free code and itself only;
#  - the report engine at the root of reports/ paints but is no window: it includes the GUI-free code
#    and itself only, neither the kit nor any window (its own preview in reports/ui included);
#  - reports/ui (the report preview, a window helper) includes the GUI-free code, widgets/, the report
#    engine and itself;
#  - a subsystem's ui/ folder includes the GUI-free code, widgets/, the report engine and its preview
#    (reports/, reports/ui) and its own ui/ folder: never the frame (app/ui), never another
#    subsystem's windows, never platform/ (start-up hands it the platform's services);
#  - platform/ includes itself and the small interface headers it implements (PlatformInterfaces);
#    platform/net/ (the web download, the SMTP sender) also the interfaces it implements and the error it throws
#    (NetInterfaces).
#  - cli/ (kolmary-cli) includes the GUI-free code, the report engine (it writes PDF files), the
#    platform's services (the stopwatch link) and itself only: a command calls the same core operation
#    as the window, never the window.
# The frame (app/ui) puts everything together and may include all of it.
#
# Usage: check_includes.sh SOURCE_DIR   prints every include against the direction; exit 1 if any
#        check_includes.sh --self-test  shows on a small tree that each rule is caught
set -euo pipefail

# The headers of the GUI-free code that platform/ implements or needs for it.
PlatformInterfaces=(app/Clock.h app/SafeFile.h timing/Beeper.h timing/ComPort.h timing/LinkTransport.h timing/SystemClockSetter.h
    office/PagePrinter.h)
NetInterfaces=(exchange/WebDownloader.h app/KolmaryError.h exchange/MailSender.h exchange/WebUploader.h)
Subsystems=(desk timing office exchange)

# The quoted includes of a file, one per line.
includes() {
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"
}

# Generated files (uic forms, moc output, the version header) belong to the file that includes them.
generated() {
    [[ "$1" == ui_*.h || "$1" == *.moc || "$1" == moc_*.cpp || "$1" == KolmaryVersion.h ]]
}

# GUI-free code: a header at the root of one of the core folders.
isCore() {
    [[ "$1" =~ ^(app|desk|timing|office|exchange)/[^/]+$ ]]
}

# The report engine: a header at the root of reports/.
isReports() {
    [[ "$1" =~ ^reports/[^/]+$ ]]
}

check() {
    local root=$1 bad=0 file rel inc owner
    cd "$root"
    while IFS= read -r file; do
        rel=${file#./}
        while IFS= read -r inc; do
            [[ -z "$inc" ]] && continue
            generated "$inc" && continue
            local why=""
            if isCore "$rel"; then
                isCore "$inc" || why="GUI-free code includes a window, the kit or platform code"
            elif isReports "$rel"; then
                isCore "$inc" || isReports "$inc" ||
                    why="the report engine includes a window, the kit or platform code"
            elif [[ "$rel" == reports/ui/* ]]; then
                isCore "$inc" || isReports "$inc" || [[ "$inc" == widgets/* || "$inc" == reports/ui/* ]] ||
                    why="the report preview includes the frame, a subsystem's windows or platform"
            elif [[ "$rel" == widgets/* ]]; then
                isCore "$inc" || [[ "$inc" == widgets/* ]] ||
                    why="the widget kit includes more than the GUI-free code and itself"
            elif [[ "$rel" == cli/* ]]; then
                isCore "$inc" || isReports "$inc" || [[ "$inc" == cli/* || "$inc" == platform/* ]] ||
                    why="the command-line tool includes a window or the widget kit"
            elif [[ "$rel" == platform/* ]]; then
                if [[ "$inc" != platform/* ]]; then
                    why="platform includes a header that is not one of its interfaces"
                    for allowed in "${PlatformInterfaces[@]}"; do
                        [[ "$inc" == "$allowed" ]] && why=""
                    done
                    if [[ "$rel" == platform/net/* ]]; then
                        for allowed in "${NetInterfaces[@]}"; do
                            [[ "$inc" == "$allowed" ]] && why=""
                        done
                    fi
                fi
            else
                for owner in "${Subsystems[@]}"; do
                    [[ "$rel" == "$owner"/ui/* ]] || continue
                    isCore "$inc" || isReports "$inc" ||
                        [[ "$inc" == widgets/* || "$inc" == reports/ui/* || "$inc" == "$owner"/ui/* ]] ||
                        why="a window of $owner includes the frame, another subsystem's windows or platform"
                done
            fi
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
    mkdir -p "$tree"/{app/ui,desk/ui,timing/ui,office/ui,widgets,platform/net,reports/ui,cli}
    # A tree that keeps the direction passes.
    printf '#include "foundation/Dataset.h"\n' >"$tree/desk/Placings.cpp"
    printf '#include "foundation/Dataset.h"\n#include "widgets/DatasetGrid.h"\n#include "desk/ui/A.h"\n#include "ui_A.h"\n' \
        >"$tree/desk/ui/A.cpp"
    printf '#include "desk/reports/ResultsReport.h"\n#include "reports/ui/ReportPreview.h"\n' >"$tree/desk/ui/Print.cpp"
    printf '#include "foundation/Dataset.h"\n#include "desk/ResultsExport.h"\n#include "reports/ReportEngine.h"\n' \
        >"$tree/reports/ResultsReport.cpp"
    printf '#include "foundation/Prompts.h"\n#include "reports/ReportEngine.h"\n#include "widgets/QtPrompts.h"\n' \
        >"$tree/reports/ui/ReportPreview.cpp"
    printf '#include "foundation/Dataset.h"\n' >"$tree/widgets/DatasetGrid.cpp"
    printf '#include "timing/ComPort.h"\n#include "platform/Tone.h"\n' >"$tree/platform/SerialComPort.cpp"
    printf '#include "desk/ui/A.h"\n#include "platform/Tone.h"\n' >"$tree/app/ui/Frame.cpp"
    printf '#include "foundation/PagePrinter.h"\n' >"$tree/platform/Tlaciaren.cpp"
    printf '#include "exchange/WebDownloader.h"\n#include "foundation/KolmaryError.h"\n#include "platform/net/A.h"\n' \
        >"$tree/platform/net/Download.cpp"
    printf '#include "exchange/MailSender.h"\n' >"$tree/platform/net/Smtp.cpp"
    printf '#include "timing/StartAllocation.h"\n#include "cli/Cli.h"\n' >"$tree/cli/StartCommands.cpp"
    printf '#include "desk/reports/ResultsReport.h"\n' >"$tree/cli/ResultsExportCommands.cpp"
    printf '#include "platform/UdpLink.h"\n' >"$tree/cli/LinkCommands.cpp"
    if ! check "$tree" >/dev/null; then
        echo "self-test: a tree that keeps the direction was refused"
        failures=1
    fi
    # Each kind of wrong include is caught.
    local cases=(
        'desk/ui/B.cpp|app/ui/Kolmary1.h'
        'desk/ui/B.cpp|office/ui/StartListD.h'
        'timing/ui/B.cpp|platform/Tone.h'
        'widgets/B.cpp|app/ui/Kolmary2.h'
        'widgets/B.cpp|platform/Tone.h'
        'platform/B.cpp|timing/Stopky.h'
        'platform/B.cpp|exchange/WebDownloader.h'
        'platform/B.cpp|office/Documents.h'
        'platform/B.cpp|exchange/MailSender.h'
        'platform/net/B.cpp|exchange/Newsletter.h'
        'platform/net/B.cpp|exchange/RegistrationsImport.h'
        'platform/net/B.cpp|exchange/ui/StartListImport.h'
        'app/B.cpp|widgets/DatasetGrid.h'
        'timing/B.cpp|timing/ui/MeranieTab.h'
        'desk/B.cpp|reports/ReportEngine.h'
        'widgets/B.cpp|reports/ui/ReportPreview.h'
        'reports/B.cpp|widgets/DatasetGrid.h'
        'reports/B.cpp|reports/ui/ReportPreview.h'
        'reports/B.cpp|desk/ui/ResultsTab.h'
        'reports/B.cpp|platform/Tone.h'
        'reports/ui/B.cpp|app/ui/Kolmary1.h'
        'reports/ui/B.cpp|desk/ui/ResultsTab.h'
        'reports/ui/B.cpp|platform/Tone.h'
        'cli/B.cpp|timing/ui/StartNumbersTab.h'
        'cli/B.cpp|widgets/TabSupport.h'
        'cli/B.cpp|reports/ui/ReportPreview.h'
    )
    local c file inc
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
