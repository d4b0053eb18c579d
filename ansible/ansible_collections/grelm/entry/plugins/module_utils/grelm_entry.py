# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright: (c) 2027, libgrelm_entry developers
# GNU General Public License v3.0+ (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
"""Finds and runs grelm-entry on the managed host and reads its JSON Lines."""

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

import json
import re

# The oldest command whose editing JSON, --dry-run --exit-code and --diff
# these modules read.
MINIMUM_VERSION = (0, 14, 4)

# The command's exit status for a dry run that would change the file.
WOULD_CHANGE = 4

COMMON_ARGUMENT_SPEC = dict(
    path=dict(type='path'),
    grelm_entry_path=dict(type='path'),
    lock_timeout=dict(type='int'),
    break_hard_links=dict(type='bool', default=False),
)


def find_command(module):
    """The command's path, from grelm_entry_path or PATH, checked for its version."""
    command = module.params.get('grelm_entry_path') or module.get_bin_path('grelm-entry')
    if not command:
        module.fail_json(msg='grelm-entry was not found on the managed host: install it '
                             '(package grelm-entry-tools) or set grelm_entry_path')
    rc, out, err = module.run_command([command, '--version'])
    match = re.match(r'grelm-entry (\d+)\.(\d+)\.(\d+)', out or '')
    if rc != 0 or not match:
        module.fail_json(msg='%s --version did not name a version' % command, rc=rc, stdout=out, stderr=err)
    version = tuple(int(part) for part in match.groups())
    if version < MINIMUM_VERSION:
        module.fail_json(msg='grelm-entry %s is older than %s, which this collection needs'
                             % ('.'.join(map(str, version)), '.'.join(map(str, MINIMUM_VERSION))))
    return command


def common_options(module):
    """The options every editing run takes, from the module's parameters."""
    argv = []
    if module.params.get('path'):
        argv += ['--file', module.params['path']]
    if module.params.get('lock_timeout') is not None:
        argv += ['--wait', str(module.params['lock_timeout'])]
    if module.params.get('break_hard_links'):
        argv.append('--break-hard-links')
    return argv


def read_json_lines(text):
    """The objects of the command's JSON Lines; a line that is not JSON is an error."""
    objects = []
    for line in (text or '').splitlines():
        if line.strip():
            objects.append(json.loads(line))
    return objects


def run_edit(module, command, subcommand, options, operands):
    """Runs one editing command with --json (and --dry-run --exit-code in
    check mode) as an argv list, and returns the module's result, or fails
    the module with the command's error code."""
    argv = [command, '--json', subcommand] + common_options(module) + list(options)
    if module.check_mode:
        argv += ['--dry-run', '--exit-code']
    argv.append('--')
    argv += list(operands)
    rc, out, err = module.run_command(argv)
    try:
        objects = read_json_lines(out)
    except ValueError:
        module.fail_json(msg='grelm-entry printed what is not JSON Lines', rc=rc, stdout=out, stderr=err)
    errors = [o for o in objects if o.get('type') == 'error']
    summary = next((o for o in objects if o.get('type') == 'summary'), None)
    notes = [o.get('text') for o in objects if o.get('type') == 'note']
    result = dict(
        changed=False,
        changes=[o.get('text') for o in objects if o.get('type') == 'change'],
        access=[dict(user=o.get('user'), gained=o.get('gained', []), lost=o.get('lost', []))
                for o in objects if o.get('type') == 'access'],
        notes=notes,
        backup_file=None,
        cmd=argv,
    )
    if summary is not None:
        result['changed'] = bool(summary.get('changed')) or (module.check_mode and rc == WOULD_CHANGE)
        result['backup_file'] = summary.get('backup')
        if module._diff:
            result['diff'] = dict(prepared=summary.get('diff', ''))
    if errors or (rc != 0 and not (module.check_mode and rc == WOULD_CHANGE)):
        first = errors[0] if errors else {}
        module.fail_json(
            msg=first.get('text') or (err or 'grelm-entry failed with status %d' % rc).strip(),
            code=first.get('code'), closest=first.get('closest', []), errors=errors,
            rc=rc, stderr=err, **result)
    return result


def run_read(module, command, subcommand, options, operands):
    """Runs one reading command with --json and returns its objects. Its
    status 1 (a user in no group, a warning, a group without members) is
    an answer; anything above it fails the module."""
    argv = [command, subcommand, '--json']
    if module.params.get('path'):
        argv += ['--file', module.params['path']]
    argv += list(options)
    if operands:
        argv.append('--')
        argv += list(operands)
    rc, out, err = module.run_command(argv)
    try:
        objects = read_json_lines(out)
    except ValueError:
        module.fail_json(msg='grelm-entry printed what is not JSON Lines', rc=rc, stdout=out, stderr=err)
    if rc > 1:
        errors = [o for o in objects if o.get('type') == 'error']
        first = errors[0] if errors else {}
        module.fail_json(msg=first.get('text') or (err or 'grelm-entry failed with status %d' % rc).strip(),
                         code=first.get('code'), rc=rc, stderr=err, cmd=argv)
    return objects
