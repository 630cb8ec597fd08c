#!/usr/bin/python3
"""The manual pages kolmary(1) and kolmary-cli(1) and the bash completion of kolmary-cli, written from
what the programs print for --help, so that they never say anything else than the programs do.

Usage: manpages.py KOLMARY KOLMARY_CLI VERSION DATE OUTDIR
Writes OUTDIR/kolmary.1, OUTDIR/kolmary-cli.1 and OUTDIR/kolmary-cli.bash-completion.
"""
import os
import re
import subprocess
import sys


def run_help(program):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([program, "--help"], env=env, capture_output=True, timeout=120, check=True).stdout
    return out.decode("utf-8")


def roff(text):
    """Text for a roff line: backslashes and hyphens escaped, no line starting with a control character."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def bold_options(text):
    """Options in bold, values in italics, the rest as it is."""
    return re.sub(r"(?<![A-Za-z0-9])(\\-\\-[a-z0-9\\-]+|\\-[a-z])\b", r"\\fB\1\\fR", text)


def parse_cli(help_text):
    """The commands of kolmary-cli (name, synopsis, description), its options and its closing notes."""
    lines = help_text.splitlines()
    usage = lines[0].split(":", 1)[1].strip()
    commands, options, notes = [], [], []
    section = None
    for line in lines[1:]:
        if line.startswith("Príkazy:"):
            section = "commands"
        elif line.startswith("Voľby:"):
            section = "options"
        elif not line.strip():
            if section == "options":
                section = "notes"
        elif section == "commands":
            if line.startswith("      "):
                commands[-1][2].append(line.strip())
            else:
                name, _, synopsis = line.strip().partition(" ")
                commands.append((name, synopsis, []))
        elif section == "options":
            if line.startswith("    ") and options and line[2] == " ":
                options[-1][1].append(line.strip())
            else:
                key, _, text = line.strip().partition("  ")
                options.append((key.strip(), [text.strip()]))
        elif section == "notes":
            notes.append(line.strip())
    return usage, commands, options, notes


def parse_program(help_text):
    lines = help_text.splitlines()
    usage = lines[0].split(":", 1)[1].strip()
    description, options = [], []
    section = "description"
    for line in lines[1:]:
        if line.startswith("Voľby:"):
            section = "options"
        elif not line.strip():
            continue
        elif section == "description":
            description.append(line.strip())
        elif line.startswith("    ") and options and line[2] == " ":
            options[-1][1].append(line.strip())
        else:
            key, _, text = line.strip().partition("  ")
            options.append((key.strip(), [text.strip()]))
    return usage, " ".join(description), options


def header(name, version, date, summary):
    return [
        '.TH "%s" 1 "%s" "Kolmary %s" "Príručka používateľa"' % (name.upper(), date, version),
        # The name section keeps its English title: man-db reads the one-line description for
        # whatis and apropos only under it.
        ".SH NAME",
        "%s \\- %s" % (roff(name), roff(summary)),
    ]


def options_section(options):
    out = [".SH VOĽBY"]
    for key, text in options:
        out += [".TP", bold_options(roff(key)), roff(" ".join(text))]
    return out


def program_page(help_text, version, date):
    usage, description, options = parse_program(help_text)
    out = header("kolmary", version, date, "kancelária pretekov v behu na lyžiach")
    out += [".SH POUŽITIE", bold_options(roff(usage)), ".SH POPIS", roff(description)]
    out += options_section(options)
    out += [".SH SÚBORY",
            ".TP", "\\fIKolmary.sqlite\\fR", roff("databáza podujatia v dátovom priečinku"),
            ".TP", "\\fIkolmary.ini\\fR", roff("nastavenia programu v dátovom priečinku"),
            ".TP", "\\fI~/Kolmary\\fR", roff("dátový priečinok programu spusteného z ponuky aplikácií"),
            ".SH POZRI TIEŽ", "\\fBkolmary\\-cli\\fR(1)"]
    return "\n".join(out) + "\n"


def cli_page(help_text, version, date):
    usage, commands, options, notes = parse_cli(help_text)
    out = header("kolmary-cli", version, date, "operácie programu Kolmary pre skripty")
    out += [".SH POUŽITIE", bold_options(roff(usage)),
            ".SH POPIS",
            roff("kolmary-cli robí bez okna to, čo program kolmary robí v oknách, s tými istými pravidlami a "
                 "rovnakými súbormi, aby sa dalo podujatie pripraviť a spracovať skriptom.")]
    out.append(".SH PRÍKAZY")
    for name, synopsis, text in commands:
        entry = ("\\fB%s\\fR %s" % (roff(name), bold_options(roff(synopsis)))).rstrip()
        out += [".TP", entry, roff(" ".join(text))]
    out += options_section(options)
    if notes:
        out += [".SH POZNÁMKY"]
        for note in notes:
            out += [".PP", roff(note)]
    out += [".SH POZRI TIEŽ", "\\fBkolmary\\fR(1)"]
    return "\n".join(out) + "\n"


def completion(help_text):
    _, commands, options, _ = parse_cli(help_text)
    global_options = sorted({o for key, _ in options for o in re.findall(r"--?[a-z][a-z0-9-]*", key)})
    cases = []
    for name, synopsis, _ in commands:
        words = sorted(set(re.findall(r"--[a-z][a-z0-9-]*", synopsis)))
        cases.append('        %s) opts="%s" ;;' % (name, " ".join(words)))
    return """# bash completion of kolmary-cli, written from kolmary-cli --help
_kolmary_cli() {
    local cur prev command i
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"
    case "$prev" in
        --db|--data|--pdf|--export|--text-file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    esac
    command=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        case "${COMP_WORDS[i]}" in
            --db|--data) ((i++)) ;;
            -*) ;;
            *) command="${COMP_WORDS[i]}"; break ;;
        esac
    done
    if [[ -z "$command" ]]; then
        if [[ "$cur" == -* ]]; then
            COMPREPLY=($(compgen -W "%s" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "%s" -- "$cur"))
        fi
        return
    fi
    local opts=""
    case "$command" in
%s
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -F _kolmary_cli kolmary-cli
""" % (" ".join(global_options), " ".join(name for name, _, _ in commands), "\n".join(cases))


def main():
    program, cli, version, date, outdir = sys.argv[1:6]
    os.makedirs(outdir, exist_ok=True)
    cli_help = run_help(cli)
    pages = {
        "kolmary.1": program_page(run_help(program), version, date),
        "kolmary-cli.1": cli_page(cli_help, version, date),
        "kolmary-cli.bash-completion": completion(cli_help),
    }
    for name, text in pages.items():
        with open(os.path.join(outdir, name), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
