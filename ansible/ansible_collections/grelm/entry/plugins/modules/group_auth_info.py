#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright: (c) 2027, libgrelm_entry developers
# GNU General Public License v3.0+ (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
---
module: group_auth_info
short_description: Reads the web server's group file, changing nothing
version_added: 0.14.4
description:
  - Returns the groups of the web server's group file with their members,
    the groups that the lookup gives named users, and the findings of the
    command's check, through the C(grelm-entry) command on the managed host.
options:
  path:
    description: The group file; the command's own default when not set.
    type: path
  users:
    description: Users whose groups are returned in I(users).
    type: list
    elements: str
    default: []
  content_only:
    description: The findings cover the file's content alone, not whether the web server's user can read it.
    type: bool
    default: false
  grelm_entry_path:
    description: The command's path on the managed host; found on C(PATH) when not set.
    type: path
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
author:
  - libgrelm_entry developers
'''

EXAMPLES = r'''
- name: Who may use the admin pages
  grelm.entry.group_auth_info:
    users: [alice]
  register: auth

- ansible.builtin.debug:
    msg: "{{ auth.groups.admins }} and alice is in {{ auth.users.alice }}"
'''

RETURN = r'''
groups:
  description: Each group of the file with its members, as the lookup reads them.
  returned: always
  type: dict
  sample: {admins: [alice, bob]}
users:
  description: Each user named in I(users) with the groups the lookup gives them.
  returned: always
  type: dict
  sample: {alice: [admins]}
findings:
  description: The check's findings, each with its level, text and, where it is about one, line.
  returned: always
  type: list
  elements: dict
  sample: [{level: warning, line: 3, text: 'no colon: the line is ignored'}]
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.grelm.entry.plugins.module_utils.grelm_entry import (
    find_command, run_read)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type='path'),
            users=dict(type='list', elements='str', default=[]),
            content_only=dict(type='bool', default=False),
            grelm_entry_path=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    command = find_command(module)
    names = [o['group'] for o in run_read(module, command, 'list', [], []) if o.get('type') == 'group']
    groups = dict((name, []) for name in names)
    if names:
        for o in run_read(module, command, 'members', [], names):
            if o.get('type') == 'members':
                groups[o['group']] = o.get('members', [])
    users = {}
    if module.params['users']:
        for o in run_read(module, command, 'groups', [], module.params['users']):
            if o.get('type') == 'answer':
                users[o['user']] = o.get('groups', [])
    options = ['--content-only'] if module.params['content_only'] else []
    findings = [dict((key, o[key]) for key in ('level', 'line', 'text') if key in o)
                for o in run_read(module, command, 'check', options, []) if o.get('type') == 'finding']
    module.exit_json(changed=False, groups=groups, users=users, findings=findings)


if __name__ == '__main__':
    main()
