/*
 * Feeds mount tables as text through ParseMountTable and then OpticalMountPoints to get the
 * folders of optical discs. Parsing drops malformed lines and decodes escapes; the second step
 * keeps optical file systems and removes repeated folders. Other tests read such a table from a
 * file, look for a disc file under the root found, and send written tables through the parser.
 */
#include "os/OpticalMedia.h"
#include "os/PathsTempFolder.h"
#include "tools/MountTableWriter.h"

#include <gtest/gtest.h>

namespace {

// Spaces and other special characters appear in a table as a backslash and three octal digits. The
// doubled backslash is for C++ only: the parser sees \0402000, which is \040, a space, followed by
// 2000.
const char* kTable =
    "sysfs /sys sysfs rw,nosuid 0 0\n"
    "/dev/sr0 /media/user/TRELK\\0402000 iso9660 ro,nosuid 0 0\n"
    "/dev/sda1 / ext4 rw 0 0\n"
    "/dev/sr1 /media/user/DVD\\011tab\\134back udf ro 0 0\n"
    "/dev/sr0 /media/user/TRELK\\0402000 iso9660 ro 0 0\n"  // mounted twice: one root
    "cdrom relative iso9660 ro 0 0\n"                       // not absolute: skipped
    "/dev/sr2 /media/nul\\000x iso9660 ro 0 0\n"            // a NUL inside: skipped
    "short /only\n"
    "\n"
    "   \t \n"
    "/dev/sr3 /media/odd\\9 iso9660 ro 0 0";  // no newline; a broken escape is kept

}  // namespace

TEST(OpticalMedia, OnlyOpticalFileSystemsWithEscapesDecoded) {
    const std::vector<os::MountEntry> entries = os::ParseMountTable(kTable);
    // Of the lines, sysfs, both sr0 mounts, sda1, sr1 and sr3 remain. The repeated mount is still
    // counted here and is only dropped by OpticalMountPoints.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[1].mountPoint, "/media/user/TRELK 2000");
    EXPECT_EQ(entries[3].mountPoint, "/media/user/DVD\ttab\\back");
    EXPECT_EQ(entries[3].fsType, "udf");
    const std::vector<std::string> roots = os::OpticalMountPoints(entries);
    // Roots keep the order of the table. The \9 stays as written, as it is not three octal digits.
    const std::vector<std::string> expected = {"/media/user/TRELK 2000", "/media/user/DVD\ttab\\back", "/media/odd\\9"};
    EXPECT_EQ(roots, expected);
    EXPECT_TRUE(os::OpticalMountPoints(os::ParseMountTable("/dev/sda1 / ext4 rw 0 0\n")).empty());
    EXPECT_TRUE(os::ParseMountTable("").empty());
    // The type has to match as a whole and in lower case.
    EXPECT_FALSE(os::IsOpticalFileSystem("iso9660x"));
    EXPECT_FALSE(os::IsOpticalFileSystem("ISO9660"));
}

TEST(OpticalMedia, ReadsATableFileAndFindsTheDiscFileWhateverItsCase) {
    os::TempFolder tmp;
    ASSERT_TRUE(tmp.WriteFile("disc/_NET.CAB", std::string(3217, 'x')));
    // This folder's name begins with that of the file sought, so neither a prefix match nor a
    // folder may be taken for it.
    ASSERT_TRUE(tmp.MakeFolder("disc/_net.cab.d"));
    ASSERT_TRUE(tmp.WriteFile("mounts", "/dev/sr0 " + tmp.Path() + "disc iso9660 ro 0 0\n"));
    os::MountTableMedia media(tmp.Path() + "mounts");
    const std::vector<std::string> roots = media.DriveRoots();
    ASSERT_EQ(roots.size(), 1u);
    uint64_t size = 0;
    ASSERT_TRUE(os::FindFileInFolder(roots[0], "_net.cab", size));
    EXPECT_EQ(size, 3217u);
    EXPECT_FALSE(os::FindFileInFolder(roots[0], "_net.cab.d", size));  // a folder is no file
    EXPECT_FALSE(os::FindFileInFolder(tmp.Path() + "none", "_net.cab", size));
    // A table that cannot be read gives no roots instead of an error.
    EXPECT_TRUE(os::MountTableMedia(tmp.Path() + "no-table").DriveRoots().empty());
    // The machine's own table reads without trouble, whatever is mounted.
    os::MountTableMedia real;
    (void)real.DriveRoots();
}

TEST(OpticalMedia, WrittenTablesReadBackTheSame) {
    const std::vector<tools::MountLine> lines = {
        {"/dev/sr0", "/media/a b\tc\\d", "iso9660", "ro"},
        {"dev with space", "/x\ny", "udf", "ro"},
        {"/dev/sda1", "/", "ext4", "rw"},
    };
    const std::vector<os::MountEntry> entries = os::ParseMountTable(tools::WriteMountTable(lines));
    ASSERT_EQ(entries.size(), lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(entries[i].device, lines[i].device);
        EXPECT_EQ(entries[i].mountPoint, lines[i].mountPoint);
        EXPECT_EQ(entries[i].fsType, lines[i].fsType);
    }
    EXPECT_EQ(os::OpticalMountPoints(entries).size(), 2u);
}
