#!/usr/bin/env python3
"""Lays out the web site: the page, the compiled game, the instructions and
the clips, and a service worker that keeps all of them."""
import argparse
import hashlib
import json
import pathlib
import shutil


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True, type=pathlib.Path)
    parser.add_argument('--data', required=True, type=pathlib.Path)
    parser.add_argument('--wasm', required=True, type=pathlib.Path)
    parser.add_argument('--out', required=True, type=pathlib.Path)
    args = parser.parse_args()

    out = args.out
    if out.exists():
        shutil.rmtree(out)
    (out / 'clips').mkdir(parents=True)
    for source in sorted(args.page.iterdir()):
        if source.name != 'sw.js.in':
            shutil.copy2(source, out / source.name)
    for name in ('felthand.js', 'felthand.wasm'):
        shutil.copy2(args.wasm / name, out / name)
    shutil.copy2(args.data / 'felthand.txt', out / 'felthand.txt')
    for clip in sorted(args.data.glob('*.wav')):
        shutil.copy2(clip, out / 'clips' / clip.name)

    files = sorted(p.relative_to(out).as_posix() for p in out.rglob('*')
                   if p.is_file())
    digest = hashlib.sha256()
    for name in files:
        digest.update(name.encode())
        digest.update((out / name).read_bytes())
    worker = (args.page / 'sw.js.in').read_text()
    worker = worker.replace('@VERSION@', digest.hexdigest()[:16])
    worker = worker.replace('@FILES@', json.dumps(['./'] + files))
    (out / 'sw.js').write_text(worker)


if __name__ == '__main__':
    main()
