#pragma once
// The kernel's own file systems on Linux, as `statfs` tells them by their magic number. Their
// files hold nothing stored: the kernel makes what a read returns as it is read, and some of them
// call themselves regular files yet never end (a trace pipe) or wait for an event (a message
// queue, an RPC pipe, a USB endpoint). None of their files is ever a protected file.
//
// The list is meant to be whole: every file system of the kernel whose files are made by the
// kernel or a driver, also those that only an open file can reach (through /proc/PID/fd). Where
// a number comes from: "magic.h" is the kernel's include/uapi/linux/magic.h (most of them, though
// Debian 12's copy lacks the newer ones); the others are defined only in the kernel file named.
// File systems that store files (disk, network, memory such as tmpfs and hugetlbfs, FUSE) are
// not in it: FUSE leaves its files to a program, not to the kernel, and a protected file may lie
// on any of them.

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tarvik::platform {

/// The kernel's /proc (magic.h PROC_SUPER_MAGIC).
constexpr std::uint32_t kProcFileSystem = 0x9fa0;

// Numbers as the kernel writes them; kept apart from the system's headers so that one list
// holds every number on every build machine, whatever its headers know.
constexpr std::uint32_t kKernelFileSystems[] = {
    kProcFileSystem,  // proc
    0x62656572,       // sysfs: magic.h SYSFS_MAGIC
    0x64626720,       // debugfs: magic.h DEBUGFS_MAGIC
    0x74726163,       // tracefs: magic.h TRACEFS_MAGIC
    0x73636673,       // securityfs: magic.h SECURITYFS_MAGIC
    0xf97cff8c,       // selinuxfs: magic.h SELINUX_MAGIC
    0x43415d53,       // smackfs: magic.h SMACK_MAGIC
    0x5a3c69f0,       // apparmorfs: magic.h AAFS_MAGIC
    0x0027e0eb,       // cgroup: magic.h CGROUP_SUPER_MAGIC (cpuset too)
    0x63677270,       // cgroup2: magic.h CGROUP2_SUPER_MAGIC
    0x07655821,       // resctrl: magic.h RDTGROUP_SUPER_MAGIC
    0x6165676c,       // pstore: magic.h PSTOREFS_MAGIC
    0xcafe4a11,       // bpf: magic.h BPF_FS_MAGIC
    0xde5e81e4,       // efivarfs: magic.h EFIVARFS_MAGIC
    0x42494e4d,       // binfmt_misc: magic.h BINFMTFS_MAGIC
    0x00001cd1,       // devpts: magic.h DEVPTS_SUPER_MAGIC
    0x00009fa1,       // openpromfs: magic.h OPENPROM_SUPER_MAGIC
    0x00009fa2,       // usbdevfs: magic.h USBDEVICE_SUPER_MAGIC
    0xabba1974,       // xenfs: magic.h XENFS_SUPER_MAGIC
    0x6c6f6f70,       // binder: magic.h BINDERFS_SUPER_MAGIC
    0x65735543,       // fusectl: fs/fuse/control.c FUSE_CTL_SUPER_MAGIC
    0x62656570,       // configfs: fs/configfs/mount.c CONFIGFS_MAGIC
    0x19800202,       // mqueue: ipc/mqueue.c MQUEUE_MAGIC
    0x67596969,       // rpc_pipefs: net/sunrpc/rpc_pipe.c RPCAUTH_GSSMAGIC
    0x6e667364,       // nfsd: fs/nfsd/nfsctl.c NFSD_MAGIC
    0x76a9f425,       // ocfs2_dlmfs: fs/ocfs2/dlmfs/userdlm.h DLMFS_MAGIC
    0x0a647361,       // functionfs: drivers/usb/gadget/function/f_fs.c FUNCTIONFS_MAGIC
    0xaee71ee7,       // gadgetfs: drivers/usb/gadget/legacy/inode.c GADGETFS_MAGIC
    0x00687970,       // s390_hypfs: arch/s390/hypfs/inode.c HYPFS_MAGIC
    0x00000187,       // autofs: magic.h AUTOFS_SUPER_MAGIC
    0x66726f67,       // ibmasmfs: drivers/misc/ibmasm/ibmasmfs.c IBMASMFS_MAGIC
    0x00726a77,       // ipathfs: drivers/infiniband/hw/qib/qib_fs.c QIBFS_MAGIC
    0x23c9b64e,       // spufs: arch/powerpc/platforms/cell/spufs/spufs.h SPUFS_MAGIC
    // Reached only through an open file's link in /proc/PID/fd.
    0x6e736673,  // nsfs: magic.h NSFS_MAGIC
    0x50494446,  // pidfs: magic.h PID_FS_MAGIC (Linux 6.9)
    0x09041934,  // anon_inodefs: magic.h ANON_INODE_FS_MAGIC
    0x50495045,  // pipefs: magic.h PIPEFS_MAGIC
    0x534f434b,  // sockfs: magic.h SOCKFS_MAGIC
    0x444d4142,  // dmabuf: magic.h DMA_BUF_MAGIC
    0x5345434d,  // secretmem: magic.h SECRETMEM_MAGIC
    0x474d454d,  // guest_memfd: magic.h GUEST_MEMFD_MAGIC (Linux 6.8)
    0x454d444d,  // devmem: magic.h DEVMEM_MAGIC
    0x62646576,  // bdev: magic.h BDEVFS_MAGIC
    0x64646178,  // dax: magic.h DAXFS_MAGIC
    0x11307854,  // mtd_inodefs: magic.h MTD_INODE_FS_MAGIC
    0x0bad1dea,  // futexfs: magic.h FUTEXFS_SUPER_MAGIC
};

/// True when `magic` (a `statfs` f_type) is one of the kernel's own file systems above.
inline bool isKernelFileSystem(std::uint32_t magic) {
  return std::find(std::begin(kKernelFileSystems), std::end(kKernelFileSystems), magic) !=
         std::end(kKernelFileSystems);
}

}  // namespace tarvik::platform
