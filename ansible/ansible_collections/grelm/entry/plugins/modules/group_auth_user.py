#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright: (c) 2027, libgrelm_entry developers
# GNU General Public License v3.0+ (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
---
module: group_auth_user
short_description: Keeps one user's groups in the web server's group file
version_added: 0.14.4
description:
  - Gives one user of the web server's group file exactly the groups named,
    adds the user to them, or takes the user off every line, through the
    C(grelm-entry) command on the managed host.
  - Check mode is the command's own dry run; diff mode returns the command's
    diff of the edit made in the same run.
options:
  name:
    description: The user.
    type: str
    required: true
  groups:
    description: The user's groups.
    type: list
    elements: str
    default: []
  append:
    description:
      - As in M(ansible.builtin.user), C(true) adds the user to I(groups) and
        leaves the user's other groups (one edit for each group); C(false)
        makes I(groups) the user's only groups, as one edit.
    type: bool
    default: false
  state:
    description: C(present) as I(groups) and I(append) say; C(absent) takes the user off every line.
    type: str
    choices: [present, absent]
    default: present
  path:
    description: The group file; the command's own default when not set.
    type: path
  lock_timeout:
    description: Seconds to wait for another editor's lock before failing.
    type: int
  break_hard_links:
    description: Edits a file that has other hard links, which then keep the old file.
    type: bool
    default: false
  grelm_entry_path:
    description: The command's path on the managed host; found on C(PATH) when not set.
    type: path
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
author:
  - libgrelm_entry developers
'''

EXAMPLES = r'''
- name: Alice is in admins and web, and in no other group
  grelm.entry.group_auth_user:
    name: alice
    groups: [admins, web]
  become: true

- name: Bob has left
  grelm.entry.group_auth_user:
    name: bob
    state: absent
  become: true
'''

RETURN = r'''
changed:
  description: Whether the file was written (in check mode, whether it would be).
  returned: always
  type: bool
changes:
  description: The command's line for each change made (or, in check mode, planned).
  returned: always
  type: list
  elements: str
access:
  description: Each user whose answer the change gives or would give otherwise, with the groups gained and lost.
  returned: always
  type: list
  elements: dict
backup_file:
  description: The old file kept by the last edit that wrote, or null where nothing was written.
  returned: always
  type: str
diff:
  description: The unified diff of what was written or would be.
  returned: in diff mode
  type: dict
code:
  description: The command's error code where it refused, such as no-group.
  returned: failure
  type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.grelm.entry.plugins.module_utils.grelm_entry import (
    COMMON_ARGUMENT_SPEC, find_command, run_edit)


def main():
    argument_spec = dict(
        name=dict(type='str', required=True),
        groups=dict(type='list', elements='str', default=[]),
        append=dict(type='bool', default=False),
        state=dict(type='str', choices=['present', 'absent'], default='present'),
    )
    argument_spec.update(COMMON_ARGUMENT_SPEC)
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    params = module.params
    command = find_command(module)
    name = params['name']

    if params['state'] == 'absent':
        runs = [('remove', ['--absent-ok', '--all'], [name])]
    elif params['append']:
        runs = [('add', [], [group, name]) for group in params['groups']]
    else:
        runs = [('assign', [], [name] + params['groups'])]

    result = dict(changed=False, changes=[], access=[], notes=[], backup_file=None)
    diffs = []
    for subcommand, options, operands in runs:
        one = run_edit(module, command, subcommand, options, operands)
        result['changed'] = result['changed'] or one['changed']
        for key in ('changes', 'access', 'notes'):
            result[key] += one[key]
        result['backup_file'] = one['backup_file'] or result['backup_file']
        if 'diff' in one and one['diff']['prepared']:
            diffs.append(one['diff']['prepared'])
    if module._diff:
        result['diff'] = dict(prepared=''.join(diffs))
    module.exit_json(**result)


if __name__ == '__main__':
    main()
