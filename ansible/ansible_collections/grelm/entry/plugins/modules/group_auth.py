#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright: (c) 2027, libgrelm_entry developers
# GNU General Public License v3.0+ (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
---
module: group_auth
short_description: Keeps one group's members in the web server's group file
version_added: 0.14.4
description:
  - Adds users to one group of the web server's group file, removes them, or
    makes them its only members, through the C(grelm-entry) command on the
    managed host, which locks the file, replaces it whole, keeps its owner,
    mode and ACL, and keeps the old file as a backup.
  - Check mode is the command's own dry run; diff mode returns the command's
    diff of the edit made in the same run.
  - Editing a file that root owns needs C(become); the audit record then
    names the sudo user.
options:
  name:
    description:
      - The group.
      - With I(state=absent), a group the file lacks is no failure; the
        command's notes, with the closest names, come as warnings.
    type: str
    required: true
  members:
    description:
      - The users. With I(state=absent) and no members, the group's lines go.
    type: list
    elements: str
    default: []
  state:
    description:
      - C(present), the users are members; C(absent), they are not (or, with
        no members, the group is gone); C(exact), they and no others are.
      - With C(present) or C(exact), a group the file lacks is refused, with
        the closest names, unless I(create) is set.
    type: str
    choices: [present, absent, exact]
    default: present
  path:
    description: The group file; the command's own default when not set.
    type: path
  create:
    description: Makes the group (and the file, when it is missing).
    type: bool
    default: false
  mode:
    description: The new file's mode, with I(create), as an octal string.
    type: str
  owner:
    description: The new file's owner, with I(create).
    type: str
  group:
    description: The new file's group, with I(create).
    type: str
  lock_timeout:
    description: Seconds to wait for another editor's lock before failing.
    type: int
  break_hard_links:
    description: Edits a file that has other hard links, which then keep the old file.
    type: bool
    default: false
  findings:
    description:
      - What the check of the file after the change does with its findings
        (C(warn) returns them and warns, C(fail) fails the task where there
        is one (the change stands), C(ignore) runs no check).
      - In check mode the check reads the file as it is.
    type: str
    choices: [warn, fail, ignore]
    default: warn
  reader:
    description:
      - The user the web server reads the file as, for the check; the
        command's own default when not set.
    type: str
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
- name: Alice and bob may use the admin pages
  grelm.entry.group_auth:
    name: admins
    members: [alice, bob]
  become: true

- name: Carol no longer may
  grelm.entry.group_auth:
    name: admins
    members: [carol]
    state: absent
  become: true

- name: Exactly these editors, in a file made when missing
  grelm.entry.group_auth:
    name: editors
    members: [dave, erin]
    state: exact
    path: /etc/apache2/groups
    create: true
    mode: '0640'
    owner: root
    group: www-data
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
  sample: ['added "bob" to "admins"']
access:
  description: Each user whose answer the change gives or would give otherwise, with the groups gained and lost.
  returned: always
  type: list
  elements: dict
  sample: [{user: bob, gained: [admins], lost: []}]
backup_file:
  description: The old file kept, or null where nothing was written.
  returned: always
  type: str
  sample: /etc/apache2/groups-
notes:
  description: The command's notes, such as "nothing to change".
  returned: always
  type: list
  elements: str
diff:
  description: The unified diff of what was written or would be.
  returned: in diff mode
  type: dict
code:
  description: The command's error code where it refused, such as no-group or lock-timeout.
  returned: failure
  type: str
  sample: no-group
findings:
  description: The findings of the check after the change, each with its level, text and, where it is about one, line.
  returned: always
  type: list
  elements: dict
  sample: [{level: warning, line: 3, text: 'no colon: the line is ignored'}]
members:
  description: The group's members as the file holds them after the run.
  returned: success
  type: list
  elements: str
  sample: [alice, bob]
closest:
  description: The closest group names the file has, where the group named is missing.
  returned: failure
  type: list
  elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.grelm.entry.plugins.module_utils.grelm_entry import (
    COMMON_ARGUMENT_SPEC, find_command, run_edit, run_read)


def main():
    argument_spec = dict(
        name=dict(type='str', required=True),
        members=dict(type='list', elements='str', default=[]),
        state=dict(type='str', choices=['present', 'absent', 'exact'], default='present'),
        create=dict(type='bool', default=False),
        mode=dict(type='str'),
        owner=dict(type='str'),
        group=dict(type='str'),
        findings=dict(type='str', choices=['warn', 'fail', 'ignore'], default='warn'),
        reader=dict(type='str'),
    )
    argument_spec.update(COMMON_ARGUMENT_SPEC)
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    params = module.params
    state, name, members = params['state'], params['name'], params['members']

    options = []
    if params['create'] and state != 'absent':
        options.append('--create')
        for option in ('mode', 'owner', 'group'):
            if params[option] is not None:
                options += ['--' + option, params[option]]
    elif any(params[option] is not None for option in ('mode', 'owner', 'group')):
        module.fail_json(msg='mode, owner and group are for create with state present or exact')

    if state == 'present':
        if not members:
            module.fail_json(msg='state present needs members')
        subcommand = 'add'
    elif state == 'exact':
        subcommand = 'set'
    elif members:
        subcommand = 'remove'
        options.append('--absent-ok')
    else:
        subcommand = 'delete'
        options.append('--absent-ok')

    command = find_command(module)
    result = run_edit(module, command, subcommand, options, [name] + members)
    listed = [o for o in run_read(module, command, 'members', [], [name]) if o.get('type') == 'members']
    result['members'] = listed[0].get('members', []) if listed else []
    if state == 'absent' and not listed:
        # What is gone is no failure, but a near spelling may be what was meant.
        for note in result['notes']:
            module.warn(note)
    result['findings'] = []
    if params['findings'] != 'ignore':
        check_options = ['--reader', params['reader']] if params['reader'] else []
        result['findings'] = [dict((key, o[key]) for key in ('level', 'line', 'text') if key in o)
                              for o in run_read(module, command, 'check', check_options, [])
                              if o.get('type') == 'finding']
        if params['findings'] == 'fail' and result['findings']:
            module.fail_json(msg='the check of the file found: %s' % result['findings'][0]['text'], **result)
        for finding in result['findings']:
            module.warn('%s: %s' % (finding.get('level', 'warning'), finding.get('text')))
    module.exit_json(**result)


if __name__ == '__main__':
    main()
