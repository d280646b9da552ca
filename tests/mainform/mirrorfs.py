#!/usr/bin/python3
"""A FUSE file system that shows another directory read-only, as a network
mount shows a server's files: changes made in that directory are not
reported to watchers of the mount. Usage: mirrorfs.py SOURCE MOUNTPOINT
(runs until unmounted)."""
import errno, os, sys
from fusepy import FUSE, FuseOSError, Operations


class Mirror(Operations):
    def __init__(self, root):
        self.root = root

    def _full(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._full(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        keys = ('st_mode', 'st_nlink', 'st_size', 'st_uid', 'st_gid', 'st_atime', 'st_mtime', 'st_ctime')
        out = {k: getattr(st, k) for k in keys}
        out['st_mtime'] = st.st_mtime_ns / 1e9
        out['st_ctime'] = st.st_ctime_ns / 1e9
        return out

    def readdir(self, path, fh):
        try:
            return ['.', '..'] + os.listdir(self._full(path))
        except OSError as e:
            raise FuseOSError(e.errno)

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return os.open(self._full(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        os.lseek(fh, offset, 0)
        return os.read(fh, size)

    def release(self, path, fh):
        os.close(fh)

    def statfs(self, path):
        st = os.statvfs(self._full(path))
        return {k: getattr(st, k) for k in ('f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail', 'f_ffree',
                                            'f_files', 'f_flag', 'f_frsize', 'f_namemax')}


if __name__ == '__main__':
    FUSE(Mirror(sys.argv[1]), sys.argv[2], foreground=True, nothreads=False, ro=True, fsname='mirrorfs',
         subtype='mirrorfs')
