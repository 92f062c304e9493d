#!/usr/bin/env python3
"""Lays out a complete launch setup and serves it with nginx on 127.0.0.1: the one staging step of
the end-to-end launch tests, the launch demo and the launch benchmark.

  stage-launch.py start WORK [options]   lays out WORK, starts nginx, prints the setup
  stage-launch.py stop WORK              stops the nginx of WORK

WORK afterwards holds:
  www/launcher/LauncherContents/   LauncherInfo.dat naming --server-version (with --sign also the BLAKE2b-256
                                   of the two files), its launcher and FWLDRS.dll
  www/install/                     GameInfo.dat (beside the installer URL of the hand-off), page.html
  www/live/                        the published game (`zpak publish`, its client demo-game as a loose file)
  www/packages/                    with --package: the distribution package program
  launcher/                        a launcher of --launcher's version, FWLDRS.dll, demo-game
  game folder/                     the install folder named by the install record (empty unless --patched)
  registry/                        the registry store holding the install record (unless --not-installed)
  stage.env                        the setup as shell assignments (`. WORK/stage.env`), exporting
                                   VELMORA_LAUNCHER_SERVER and VELMORA_REGISTRY_DIR

The same setup is printed as KEY=VALUE lines (no quoting): STAGE_PORT, STAGE_URL, STAGE_LAUNCHER,
STAGE_LAUNCHER_DIR, STAGE_GAME, STAGE_CLIENT, STAGE_HANDOFF, STAGE_INSTALL_PAGE, VELMORA_LAUNCHER_SERVER,
VELMORA_REGISTRY_DIR.

Options:
  --build DIR             the build folder (default: build beside scripts/)
  --launcher VERSION      the player's launcher (default 0.11; build/launchers/VERSION/VelmoraLauncher)
  --server-version VER    the version LauncherInfo.dat names and serves (default 0.12)
  --files N               generated data files of the game (default 24)
  --content FOLDER        the game's data files are a copy of FOLDER instead
  --patched               the game folder is already in line with the server (nothing to patch)
  --not-installed         no install record in the registry
  --registry DIR          the registry store's folder (default WORK/registry)
  --report HOST           action reports go to HOST (host:port); none without it
  --package MARKER        a distribution package whose program writes MARKER; its check looks for it
  --rate RATE             nginx's rate limit per connection (e.g. 2m; default none)
  --game-id ID            the hand-off's game id (default velmora); launchers of one game id on one
                          machine refuse to run side by side, so parallel setups take their own
  --client NAME           the game client's file name (a copy of demo-game; default demo-game): the
                          launcher refuses to run while a program of that name runs on the machine
  --beside-other-games    GameInfo.dat lets the launcher run while launchers of other games run
  --notice                GameInfo.dat names the notice page www/install/notice.html
  --member NUMBER         the hand-off's member number (default 42)
  --auth CODE             the hand-off's authentication code (default velmora-auth-1)
  --sign KEYFILE          a signed server: the game published with `zpak publish --sign KEYFILE`, every
                          other served file (the package program too) signed with
                          `zpak sign KEYFILE --root WORK/www`, and the
                          launchers those pinning the test update key (build/launchers/VERSION-signed)
  --unpinned              with --sign: the launchers pin no key (they must work as with any server)
  --windows               the Windows programs of build-win/ under Wine: `.exe` names, the install
                          record in the Wine prefix's own registry (WINEPREFIX), paths the programs
                          are given as Windows paths (drive Z: is the root of the Linux tree)
"""
import argparse
import hashlib
import os
import shlex
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAK_NAME = "velmora.pak"
WINDOWS = False


def exe(path):
    return path + ".exe" if WINDOWS and not path.lower().endswith(".exe") else path


def program(path):
    """The command line start of a built program: Windows ones run under Wine."""
    return ["wine", exe(path)] if WINDOWS else [path]


def native(path):
    """A path as a built program reads it: Wine's drive Z: is the Linux root."""
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def run(command, env=None):
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"stage-launch: {' '.join(command)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def lua_text(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def write(path, text, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    if mode is not None:
        os.chmod(path, mode)


def make_content(source, args):
    if args.content:
        shutil.copytree(args.content, source, dirs_exist_ok=True)
        return
    # Small files of a few sizes in nested folders: a patch of many files, not of many bytes.
    for i in range(args.files):
        path = os.path.join(source, "Data", f"D{i % 50:02d}", f"f{i:05d}.dat")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write((b"velmora game data %05d " % i) * (8 + i % 90))


def start(args):
    work = os.path.abspath(args.work)
    build = os.path.abspath(args.build)
    bins = os.path.join(build, "bin")
    launchers = os.path.join(build, "launchers")
    key = os.path.abspath(args.sign) if args.sign else None
    flavour = "-signed" if key and not args.unpinned else ""
    player_launcher = exe(os.path.join(launchers, args.launcher + flavour, "VelmoraLauncher"))
    server_launcher = exe(os.path.join(launchers, args.server_version + flavour, "VelmoraLauncher"))
    demo_game, zpak, velmora_reg = (exe(os.path.join(bins, name)) for name in ("demo-game", "zpak", "velmora-reg"))
    client = exe(args.client)
    if WINDOWS and args.package:
        sys.exit("stage-launch: --package has no Windows program yet")
    for needed in (player_launcher, server_launcher, os.path.join(bins, "FWLDRS.dll"), demo_game, zpak, velmora_reg):
        if not os.path.isfile(needed):
            sys.exit(f"stage-launch: {needed} is missing (build first)")
    # Only a folder this script laid out before (or an empty one) is cleared.
    if os.path.isdir(work) and os.listdir(work) and not os.path.isfile(os.path.join(work, "stage.env")):
        sys.exit(f"stage-launch: {work} holds files of something else")
    stop(work)
    shutil.rmtree(work, ignore_errors=True)
    www = os.path.join(work, "www")
    contents = os.path.join(www, "launcher", "LauncherContents")
    install = os.path.join(www, "install")
    launcher_dir = os.path.join(work, "launcher")
    game = os.path.join(work, "game folder")
    registry = os.path.abspath(args.registry or os.path.join(work, "registry"))
    for folder in (contents, install, launcher_dir, game):
        os.makedirs(folder)
    # Marks the folder as a staged one at once, so a setup cut short is still cleared next time.
    write(os.path.join(work, "stage.env"), "")

    port = run([os.path.join(ROOT, "scripts", "nginx-serve.sh"), "start", www, os.path.join(work, "nginx"), "0",
                args.rate]).strip()
    url = f"http://127.0.0.1:{port}"

    # The launcher server: the version the launchers compare with, and what they update to.
    shutil.copyfile(server_launcher, os.path.join(contents, exe("VelmoraLauncher")))
    shutil.copyfile(os.path.join(bins, "FWLDRS.dll"), os.path.join(contents, "FWLDRS.dll"))
    launcher_info = ("li = LauncherScriptObject:GetLauncherInfo()\n"
                     f"li:SetLauncherVersion({lua_text(args.server_version)})\n"
                     f"li:SetLauncherServerURL({lua_text(url + '/launcher/LauncherContents/')})\n")
    if key:
        # A signed server names the exact launcher files of its version (BLAKE2b-256, `b2sum -l 256`).
        for name in (exe("VelmoraLauncher"), "FWLDRS.dll"):
            with open(os.path.join(contents, name), "rb") as f:
                digest = hashlib.blake2b(f.read(), digest_size=32).hexdigest()
            launcher_info += f"li:SetLauncherFileHash({lua_text(name)}, {lua_text(digest)})\n"
    write(os.path.join(contents, "LauncherInfo.dat"), launcher_info)

    # The game on the patch server; its client arrives with the patch as a loose file.
    source = os.path.join(work, "source")
    make_content(source, args)
    shutil.copy2(demo_game, os.path.join(source, client))
    run(program(zpak) + ["publish", native(source), native(os.path.join(www, "live")), "--loose", client] +
        (["--sign", native(key)] if key else []))

    game_info = ("local game = LauncherScriptObject:GetGameInfo()\n"
                 f"game:SetServerURL({lua_text(url + '/live/')})\n"
                 f"game:SetPakDir('Data')\ngame:SetPakName({lua_text(PAK_NAME)})\n"
                 f"game:SetExeFileName({lua_text(client)})\n"
                 f"game:SetExe32Path({lua_text(client)})\ngame:SetExe64Path({lua_text(client)})\n"
                 f"game:SetInstallUrl({lua_text(url + '/install/page.html')})\n")
    if args.beside_other_games:
        # The operator's choice the script offers: a launcher of another game is no reason to stop.
        game_info += ("local status = game:GetLauncherProcessStatusFunctionList()\n"
                      "status.strFunction_LauncherNotSameGame = 'OtherGameMayRun'\n"
                      "function OtherGameMayRun() return 1 end\n")
    if args.notice:
        # The portal's notice page, shown in the launcher window's notice area.
        game_info += ("LauncherScriptObject:GetLauncherGUISetup():SetNoticeURL("
                      f"{lua_text(url + '/install/notice.html')})\n")
    if args.report:
        game_info += f"game:SetBIUrl({lua_text(args.report)})\ngame:SetEnv('e2e')\n"
    if args.package:
        # The package program writes the marker its argument names; the check answers with a number
        # (a boolean would always count as missing).
        write(os.path.join(www, "packages", "runtime-setup"), '#!/bin/sh\necho installed > "$1"\n')
        game_info += ("gf = LauncherScriptObject:GetGlobalFunction()\n"
                      "local package = game:AddNewDistPackageInfo()\n"
                      f"package.strInstallFileURL = {lua_text(url + '/packages')}\n"
                      "package.strInstallFileName = 'runtime-setup'\n"
                      f"package.strInstallFileNameArguments = {lua_text(args.package)}\n"
                      "package.strCustomCheckFunctionName = 'HasRuntime'\n"
                      "function HasRuntime()\n"
                      f"  if gf:IsFileExists({lua_text(args.package)}) then return 1 end\n"
                      "  return 0\n"
                      "end\n")
    write(os.path.join(install, "GameInfo.dat"), game_info)
    write(os.path.join(install, "page.html"), "<html><body>Velmora: install page</body></html>\n")
    write(os.path.join(install, "notice.html"),
          "<!doctype html><html><head><meta charset='utf-8'><style>body{margin:0;background:#1e2126;"
          "color:#d8d8e8;font-family:sans-serif;padding:16px}h1{font-size:18px;color:#8995ff}</style></head>"
          "<body><h1>공지사항</h1><p>달빛 아래, 새로운 전설이 시작됩니다.</p></body></html>\n")
    if key:
        # Served below the URL root www/: each file is signed under its path there.
        run(program(zpak) + ["sign", native(key), "--root", native(www), native(os.path.join(install, "GameInfo.dat"))] +
            [native(os.path.join(contents, name)) for name in ("LauncherInfo.dat", exe("VelmoraLauncher"), "FWLDRS.dll")] +
            ([native(os.path.join(www, "packages", "runtime-setup"))] if args.package else []))

    # The player's launcher installation.
    launcher = os.path.join(launcher_dir, exe("VelmoraLauncher"))
    shutil.copy2(player_launcher, launcher)
    shutil.copy2(os.path.join(bins, "FWLDRS.dll"), os.path.join(launcher_dir, "FWLDRS.dll"))
    shutil.copy2(demo_game, os.path.join(launcher_dir, exe("demo-game")))

    env = dict(os.environ, VELMORA_REGISTRY_DIR=registry)
    if not args.not_installed:
        reg = program(velmora_reg) + ["set", "HKLM", "SOFTWARE\\Quillmark\\" + args.game_id]
        run(reg + ["Install_Dir", native(game)], env)
        run(reg + ["Patcher", client], env)
    if args.patched:
        run(program(zpak) + ["patch", url + "/live/", native(game), PAK_NAME] +
            (["--public-key", native(key + ".pub")] if key else []))

    setup = {
        "STAGE_PORT": port,
        "STAGE_URL": url,
        "STAGE_LAUNCHER": launcher,
        "STAGE_LAUNCHER_DIR": launcher_dir,
        "STAGE_GAME": game,
        "STAGE_CLIENT": os.path.join(game, client),
        "STAGE_HANDOFF": f"GameId={args.game_id}|InstallUrl={url}/install/Setup.exe|MemberNo={args.member}|"
                         f"AuthCode={args.auth}|",
        "STAGE_INSTALL_PAGE": url + "/install/page.html",
        "VELMORA_LAUNCHER_SERVER": url,
        "VELMORA_REGISTRY_DIR": registry,
    }
    with open(os.path.join(work, "stage.env"), "w", encoding="utf-8") as f:
        for key, value in setup.items():
            export = "export " if key.startswith("VELMORA_") else ""
            f.write(f"{export}{key}={shlex.quote(value)}\n")
    for key, value in setup.items():
        print(f"{key}={value}")


def stop(work):
    state = os.path.join(os.path.abspath(work), "nginx")
    if os.path.isdir(state):
        subprocess.run([os.path.join(ROOT, "scripts", "nginx-serve.sh"), "stop", state], check=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["start", "stop"])
    parser.add_argument("work")
    parser.add_argument("--build")
    parser.add_argument("--launcher", default="0.11")
    parser.add_argument("--server-version", default="0.12")
    parser.add_argument("--files", type=int, default=24)
    parser.add_argument("--content")
    parser.add_argument("--patched", action="store_true")
    parser.add_argument("--not-installed", action="store_true")
    parser.add_argument("--registry")
    parser.add_argument("--report")
    parser.add_argument("--package")
    parser.add_argument("--rate", default="0")
    parser.add_argument("--game-id", default="velmora")
    parser.add_argument("--client", default="demo-game")
    parser.add_argument("--beside-other-games", action="store_true")
    parser.add_argument("--notice", action="store_true")
    parser.add_argument("--member", default="42")
    parser.add_argument("--auth", default="velmora-auth-1")
    parser.add_argument("--sign")
    parser.add_argument("--unpinned", action="store_true")
    parser.add_argument("--windows", action="store_true")
    args = parser.parse_args()
    global WINDOWS
    WINDOWS = args.windows
    if not args.build:
        args.build = os.path.join(ROOT, "build-win" if WINDOWS else "build")
    if args.command == "stop":
        stop(args.work)
    else:
        start(args)


if __name__ == "__main__":
    main()
