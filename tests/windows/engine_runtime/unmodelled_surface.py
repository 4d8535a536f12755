#!/usr/bin/env python3
"""Writes, from the SDK's WebView2.h, one class per interface named on the
command line that implements every method of the interface and of those it
derives from with E_NOTIMPL: the part of the SDK's surface this runtime does
not model. Each runtime object derives from the class of its newest
interface and overrides what it does model, so a method it forgets answers
E_NOTIMPL instead of leaving a hole in the vtable.

usage: unmodelled_surface.py WebView2.h output.h Interface...
"""
import re
import sys


def interfaces_of(header):
    found = {}
    pattern = re.compile(r'MIDL_INTERFACE\("[^"]+"\)\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n\s*\};', re.S)
    for name, parent, body in pattern.findall(header):
        methods = []
        for declaration in re.findall(r'virtual\s+(.*?)\s*=\s*0\s*;', body, re.S):
            declaration = re.sub(r'/\*.*?\*/', '', declaration)
            declaration = ' '.join(declaration.split())
            methods.append(declaration)
        found[name] = (parent, methods)
    return found


def chain(found, name):
    methods = []
    while name in found:
        parent, own = found[name]
        methods = own + methods
        name = parent
    return methods


def main():
    header_path, output_path, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(header_path, encoding='utf-8', errors='replace') as header:
        found = interfaces_of(header.read())
    lines = ['// Generated from WebView2.h at build time by unmodelled_surface.py; do not edit.',
             '#pragma once', '', '#include <windows.h>', '', '#include "WebView2.h"', '',
             '#pragma GCC diagnostic push', '#pragma GCC diagnostic ignored "-Wunused-parameter"',
             '#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"', '',
             'namespace corvanel::engine_runtime {', '', 'template <typename Interface>', 'class Unmodelled;', '']
    for name in names:
        if name not in found:
            sys.exit(f'unmodelled_surface.py: no interface {name} in {header_path}')
        lines.append(f'template <>\nclass Unmodelled<{name}> : public {name} {{\n public:')
        for method in chain(found, name):
            lines.append(f'  {method} override {{ return E_NOTIMPL; }}')
        lines.append('};\n')
    lines += ['}  // namespace corvanel::engine_runtime', '', '#pragma GCC diagnostic pop', '']
    with open(output_path, 'w', encoding='utf-8') as output:
        output.write('\n'.join(lines))


if __name__ == '__main__':
    main()
