#!/usr/bin/python3
"""A file system in memory, through FUSE, whose inode numbers are made up, as some FUSE drivers,
network shares and overlays make them up. One folder, regular files only.

    made_up_inodes_fs.py MOUNTPOINT [--fsyncdir-error] [--number-per-name]

Every file has the inode number 42, so no two files can be told apart by device and inode; with
--number-per-name, libfuse gives every name a number of its own instead, as a file system built
on its path-based interface does unless told otherwise, so that a hard link shows another number
than its file. Runs in the foreground until unmounted. --fsyncdir-error makes every flush of the
folder fail with EIO. Attributes and names are not cached by the kernel, so every look reaches
this program.
"""
import errno
import stat
import sys
import threading
import time
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import fusepy  # noqa: E402  Debian's python3-fusepy

SHARED_INODE = 42


class Node:
    def __init__(self, mode):
        self.data = bytearray()
        self.mode = mode
        self.nlink = 0
        self.touch()

    def touch(self):
        now = time.time_ns()
        self.mtime = now
        self.ctime = now


class MadeUpInodesFs(fusepy.Operations):
    use_ns = True

    def __init__(self, fsyncdir_error):
        self.fsyncdir_error = fsyncdir_error
        self.names = {}  # "/name" -> Node
        self.handles = {}  # fh -> Node, so that an open file outlives its names
        self.next_handle = 1
        self.mutex = threading.Lock()
        self.root_time = time.time_ns()

    def _node(self, path, fh=None):
        if fh is not None and fh in self.handles:
            return self.handles[fh]
        node = self.names.get(path)
        if node is None:
            raise fusepy.FuseOSError(errno.ENOENT)
        return node

    def _open_handle(self, node):
        handle = self.next_handle
        self.next_handle += 1
        self.handles[handle] = node
        return handle

    def getattr(self, path, fh=None):
        with self.mutex:
            if path == "/":
                return {"st_mode": stat.S_IFDIR | 0o777, "st_nlink": 2, "st_ino": 1,
                        "st_mtime": self.root_time, "st_ctime": self.root_time,
                        "st_atime": self.root_time}
            node = self._node(path, fh)
            return {"st_mode": node.mode, "st_nlink": max(node.nlink, 1), "st_ino": SHARED_INODE,
                    "st_size": len(node.data), "st_mtime": node.mtime, "st_ctime": node.ctime,
                    "st_atime": node.mtime}

    def readdir(self, path, fh):
        with self.mutex:
            return [".", ".."] + [name[1:] for name in self.names]

    def statfs(self, path):
        return {"f_bsize": 4096, "f_frsize": 4096, "f_blocks": 1 << 20, "f_bfree": 1 << 19,
                "f_bavail": 1 << 19, "f_files": 1 << 16, "f_ffree": 1 << 15, "f_namemax": 255}

    def create(self, path, mode, fi=None):
        with self.mutex:
            if path in self.names:
                raise fusepy.FuseOSError(errno.EEXIST)
            node = Node(stat.S_IFREG | (mode & 0o7777))
            node.nlink = 1
            self.names[path] = node
            return self._open_handle(node)

    def open(self, path, flags):
        with self.mutex:
            return self._open_handle(self._node(path))

    def release(self, path, fh):
        with self.mutex:
            self.handles.pop(fh, None)
        return 0

    def flush(self, path, fh):
        return 0

    def read(self, path, size, offset, fh):
        with self.mutex:
            return bytes(self._node(path, fh).data[offset:offset + size])

    def write(self, path, data, offset, fh):
        with self.mutex:
            node = self._node(path, fh)
            if len(node.data) < offset:
                node.data.extend(bytes(offset - len(node.data)))
            node.data[offset:offset + len(data)] = data
            node.touch()
            return len(data)

    def truncate(self, path, length, fh=None):
        with self.mutex:
            node = self._node(path, fh)
            del node.data[length:]
            node.data.extend(bytes(length - len(node.data)))
            node.touch()

    def chmod(self, path, mode):
        with self.mutex:
            node = self._node(path)
            node.mode = stat.S_IFMT(node.mode) | (mode & 0o7777)
            node.ctime = time.time_ns()

    def utimens(self, path, times=None):
        with self.mutex:
            node = self._node(path)
            node.mtime = times[1] if times else time.time_ns()

    def fsync(self, path, datasync, fh):
        return 0

    def fsyncdir(self, path, datasync, fh):
        if self.fsyncdir_error:
            raise fusepy.FuseOSError(errno.EIO)
        return 0

    def link(self, target, source):
        with self.mutex:
            if target in self.names:
                raise fusepy.FuseOSError(errno.EEXIST)
            node = self._node(source)
            node.nlink += 1
            node.ctime = time.time_ns()
            self.names[target] = node

    def unlink(self, path):
        with self.mutex:
            node = self._node(path)
            del self.names[path]
            node.nlink -= 1
            node.ctime = time.time_ns()

    def rename(self, old, new):
        with self.mutex:
            node = self._node(old)
            replaced = self.names.get(new)
            if replaced is node:
                return
            if replaced is not None:
                replaced.nlink -= 1
            del self.names[old]
            self.names[new] = node
            node.ctime = time.time_ns()


def main():
    options = sys.argv[2:]
    if len(sys.argv) < 2 or any(o not in ("--fsyncdir-error", "--number-per-name") for o in options):
        sys.exit(__doc__)
    fsyncdir_error = "--fsyncdir-error" in options
    fusepy.FUSE(MadeUpInodesFs(fsyncdir_error), sys.argv[1], foreground=True, nothreads=True,
                use_ino="--number-per-name" not in options, attr_timeout=0, entry_timeout=0,
                negative_timeout=0, default_permissions=True, allow_other=True)


if __name__ == "__main__":
    main()
