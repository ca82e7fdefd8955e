'''UDisks2 stand-in for the tests: a python3-dbusmock template.

It serves the object manager /org/freedesktop/UDisks2 with the drives and
block devices given in the JSON parameters, and implements the calls the
program makes the way UDisks2 2.9 answers them:

  Block.OpenDevice(s mode, a{sv})  -> h     a descriptor of the block's "image" file,
                                            after "open_delay" seconds; refused with
                                            "open_error" while "open_refusals" last
  Filesystem.Unmount(a{sv})                 DeviceBusy while "unmount_busy" lasts;
                                            "unmount_error" refuses it with that error
  Drive.PowerOff(a{sv}), Drive.Eject(a{sv}) refused while a file system of the
                                            drive is mounted, or with "refusal_error"
                                            (default Failed) while "refusals" last
  Loop.Delete(a{sv})                        refused while a file system of it is mounted

Parameters:
  {"drives": [{"name": "stick", "can_power_off": true, "refusals": 0, "refusal_error": "Failed"}],
   "blocks": [{"name": "sdb1", "device": "/dev/sdb1", "symlinks": [...],
               "drive": "stick" | null, "mount_points": ["/media/x"] | null (no file system),
               "unmount_busy": 0 | -1 (always), "unmount_error": null | "NotAuthorized" | ...,
               "loop": false, "table": "sdb" | null, "image": "/path" | null,
               "open_refused": false, "open_error": "NotAuthorized", "open_refusals": -1 (always) | N,
               "open_delay": 0.0}]}
Error names are given without the "org.freedesktop.UDisks2.Error." prefix.

On org.freedesktop.DBus.Mock:
  GetUDisksCalls() lists every call made, in order, as "<object name> <method>"
  ("manager GetManagedObjects", "sdb1 Unmount");
  AddStick(s json) adds the drives and blocks of a parameter text and sends
  ObjectManager.InterfacesAdded for each, as a plugged-in stick does;
  RemoveObjects(as names) sends InterfacesRemoved and removes them, as a
  pulled stick does;
  SetMountPoints(s name, as points) changes Filesystem.MountPoints of a block
  and sends Properties.PropertiesChanged, as a mount or an unmount does.
'''

import json
import os
import time

import dbus

from dbusmock import MOCK_IFACE, OBJECT_MANAGER_IFACE

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

BLOCK = 'org.freedesktop.UDisks2.Block'
FILESYSTEM = 'org.freedesktop.UDisks2.Filesystem'
DRIVE = 'org.freedesktop.UDisks2.Drive'
LOOP = 'org.freedesktop.UDisks2.Loop'
PARTITION = 'org.freedesktop.UDisks2.Partition'
ERROR = 'org.freedesktop.UDisks2.Error.'

DRIVES_PATH = MAIN_OBJ + '/drives/'
BLOCKS_PATH = MAIN_OBJ + '/block_devices/'

calls = []
state = {}  # object path -> mutable settings of that object


def ay(text):
    return dbus.ByteArray(text.encode('utf-8') + b'\0')


def aay(texts):
    return dbus.Array([ay(t) for t in texts], signature='ay')


def name_of(path):
    return path.rsplit('/', 1)[-1]


def record(self, method):
    calls.append(f'{name_of(self.path)} {method}')


def objects():
    from dbusmock import mockobject  # pylint: disable=import-outside-toplevel
    return mockobject.objects


def mounted_blocks(belongs):
    '''Paths of the block objects with a mounted file system that `belongs` picks.'''
    found = []
    for path, obj in objects().items():
        if not path.startswith(BLOCKS_PATH):
            continue
        fs = obj.props.get(FILESYSTEM)
        if fs is not None and len(fs['MountPoints']) > 0 and belongs(path, obj):
            found.append(path)
    return found


def get_managed_objects(self):
    calls.append('manager GetManagedObjects')
    return dbus.Dictionary({dbus.ObjectPath(path): obj.props for path, obj in objects().items()
                            if path.startswith(MAIN_OBJ + '/')}, signature='oa{sa{sv}}')


def open_device(self, mode, _options):
    record(self, 'OpenDevice')
    settings = state[self.path]
    if settings.get('open_delay'):
        time.sleep(float(settings['open_delay']))
    refusals = settings.get('open_refusals', -1 if settings.get('open_error') else 0)
    if refusals != 0:
        if refusals > 0:
            settings['open_refusals'] = refusals - 1
        raise dbus.exceptions.DBusException('Not authorized to open the device',
                                            name=ERROR + settings.get('open_error', 'NotAuthorized'))
    if settings.get('open_refused') or not settings.get('image'):
        raise dbus.exceptions.DBusException('Not authorized to open the device', name=ERROR + 'NotAuthorized')
    if mode != 'r':
        raise dbus.exceptions.DBusException('Only read-only access is offered', name=ERROR + 'Failed')
    fd = os.open(settings['image'], os.O_RDONLY)
    try:
        return dbus.types.UnixFd(fd)
    finally:
        os.close(fd)


def unmount(self, _options):
    record(self, 'Unmount')
    settings = state[self.path]
    if settings.get('unmount_error'):
        raise dbus.exceptions.DBusException('Error unmounting', name=ERROR + settings['unmount_error'])
    busy = settings.get('unmount_busy', 0)
    if busy != 0:
        if busy > 0:
            settings['unmount_busy'] = busy - 1
        raise dbus.exceptions.DBusException('Error unmounting: target is busy', name=ERROR + 'DeviceBusy')
    fs = self.props[FILESYSTEM]
    if len(fs['MountPoints']) == 0:
        raise dbus.exceptions.DBusException('Not mounted', name=ERROR + 'NotMounted')
    fs['MountPoints'] = aay([])


def drive_action(method):
    def action(self, _options):
        record(self, method)
        still = mounted_blocks(lambda _p, obj: str(obj.props[BLOCK]['Drive']) == self.path)
        if still:
            raise dbus.exceptions.DBusException(
                'Error powering off drive: the file system of ' + name_of(still[0]) + ' is mounted',
                name=ERROR + 'Failed')
        settings = state[self.path]
        if settings.get('refusals', 0) > 0:
            settings['refusals'] -= 1
            raise dbus.exceptions.DBusException('Error: refused',
                                                name=ERROR + settings.get('refusal_error', 'Failed'))
    return action


def loop_delete(self, _options):
    record(self, 'Delete')
    still = mounted_blocks(lambda p, obj: p == self.path or
                           str(obj.props.get(PARTITION, {}).get('Table', '/')) == self.path)
    if still:
        raise dbus.exceptions.DBusException('Error deleting loop device: ' + name_of(still[0]) + ' is mounted',
                                            name=ERROR + 'Failed')


def add_drive(mock, drive):
    path = DRIVES_PATH + drive['name']
    state[path] = dict(drive)
    mock.AddObject(path, DRIVE, {
        'ConnectionBus': 'usb',
        'Removable': dbus.Boolean(True),
        'MediaRemovable': dbus.Boolean(True),
        'Ejectable': dbus.Boolean(False),
        'CanPowerOff': dbus.Boolean(drive.get('can_power_off', True)),
    }, [
        ('PowerOff', 'a{sv}', '', drive_action('PowerOff')),
        ('Eject', 'a{sv}', '', drive_action('Eject')),
    ])
    return path


def add_block(mock, block):
    path = BLOCKS_PATH + block['name']
    state[path] = dict(block)
    drive = block.get('drive')
    mock.AddObject(path, BLOCK, {
        'Device': ay(block['device']),
        'PreferredDevice': ay(block['device']),
        'Symlinks': aay(block.get('symlinks', [])),
        'Drive': dbus.ObjectPath(DRIVES_PATH + drive if drive else '/'),
        'HintSystem': dbus.Boolean(False),
    }, [
        ('OpenDevice', 'sa{sv}', 'h', open_device),
    ])
    obj = objects()[path]
    if block.get('mount_points') is not None:
        obj.AddProperties(FILESYSTEM, dbus.Dictionary({'MountPoints': aay(block['mount_points'])},
                                                      signature='sv'))
        obj.AddMethod(FILESYSTEM, 'Unmount', 'a{sv}', '', unmount)
    if block.get('loop'):
        obj.AddProperties(LOOP, dbus.Dictionary({'BackingFile': ay('/srv/backing.img')}, signature='sv'))
        obj.AddMethod(LOOP, 'Delete', 'a{sv}', '', loop_delete)
    if block.get('table'):
        obj.AddProperties(PARTITION, dbus.Dictionary({'Table': dbus.ObjectPath(BLOCKS_PATH + block['table'])},
                                                     signature='sv'))
    return path


def load(mock, parameters):
    calls.clear()
    state.clear()
    mock.AddMethod(OBJECT_MANAGER_IFACE, 'GetManagedObjects', '', 'a{oa{sa{sv}}}', get_managed_objects)
    for drive in parameters.get('drives', []):
        add_drive(mock, drive)
    for block in parameters.get('blocks', []):
        add_block(mock, block)


def manager():
    return objects()[MAIN_OBJ]


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def AddStick(_self, text):
    '''Adds drives and blocks and announces each, as a plugged-in stick.'''
    parameters = json.loads(text)
    paths = [add_drive(manager(), d) for d in parameters.get('drives', [])]
    paths += [add_block(manager(), b) for b in parameters.get('blocks', [])]
    for path in paths:
        manager().EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}',
                             [dbus.ObjectPath(path), objects()[path].props])


@dbus.service.method(MOCK_IFACE, in_signature='as', out_signature='')
def RemoveObjects(_self, names):
    '''Announces the removal of the named drives and blocks, then removes them.'''
    for name in names:
        path = (DRIVES_PATH if DRIVES_PATH + name in objects() else BLOCKS_PATH) + name
        interfaces = dbus.Array(list(objects()[path].props.keys()), signature='s')
        manager().EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesRemoved', 'oas', [dbus.ObjectPath(path), interfaces])
        manager().RemoveObject(path)


@dbus.service.method(MOCK_IFACE, in_signature='sas', out_signature='')
def SetMountPoints(_self, name, points):
    '''Changes a block's MountPoints and sends PropertiesChanged.'''
    objects()[BLOCKS_PATH + name].UpdateProperties(FILESYSTEM, {'MountPoints': aay([str(p) for p in points])})


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def GetUDisksCalls(_self):
    '''Every call made so far, in order.'''
    return dbus.Array(calls, signature='s')
