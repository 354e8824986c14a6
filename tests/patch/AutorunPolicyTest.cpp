/*
 * Runs the whole patch program over a temporary installation and checks what it does to the
 * autorun policy in the registry. A view in place of the dialog reads the policy while the program
 * runs, and the tests read it again afterwards. A policy the program understands is set to 0xFF
 * for the run, with the original saved under the patch's own key until it is put back. That saved
 * copy is what lets a later start undo a run that was killed.
 */
#include "os/PatchDialogView.h"
#include "patch/AutorunPolicy.h"
#include "patch/PatchMain.h"
#include "tests/patch/PatchFixture.h"

#include <gtest/gtest.h>

using namespace patch;
using patchtest::PatchFixture;

namespace {

// A view that notes the policy while the dialog is open.
class PeekingView final : public os::PatchDialogView {
public:
    explicit PeekingView(os::Registry& r) : registry_(r) {}
    bool Available() override { return true; }
    void Run(os::PatchDialogController& controller) override {
        controller.OnOpen();
        // Read after OnOpen and before Run returns, so it shows the value in force during the run.
        during = registry_.ReadValue(PATCH_POLICY_KEY, PATCH_POLICY_VALUE, value);
    }
    void ShowMessage(const std::string&, const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return true; }

    // Starts as an error, so a Run that never happened cannot pass for Ok or NotFound.
    os::RegistryStatus during = os::RegistryStatus::IoError;
    os::RegistryValue value;

private:
    // Refers to the fixture's registry, so the fixture must be declared before the view and
    // outlive it.
    os::Registry& registry_;
};

// Without a status pointer a missing value just comes back as a default RegistryValue.
os::RegistryValue Read(os::Registry& r, const char* key, const char* name, os::RegistryStatus* status = nullptr) {
    os::RegistryValue v;
    const os::RegistryStatus s = r.ReadValue(key, name, v);
    if (status) *status = s;
    return v;
}

void RunPatch(PatchFixture& f, PeekingView& view) {
    os::PosixFileSystem files;
    PatchServices services{f.registry, f.media, files, view, f.payload, f.OldSum()};
    // A fatal failure here leaves only this helper; the calling test goes on with its own checks.
    ASSERT_EQ(PatchMain(services), 0);
}

}  // namespace

TEST(AutorunPolicy, OffWhileRunningAndBackWithItsTypeAfterwards) {
    const uint8_t bytes[4] = {0x91, 0, 0, 0};
    // The same four bytes as a number and as binary, since the type must survive along with the
    // data.
    const os::RegistryValue originals[] = {os::RegistryValue::Number(0x91), os::RegistryValue::Binary(bytes, 4)};
    for (const os::RegistryValue& original : originals) {
        PatchFixture f;
        ASSERT_TRUE(f.registry.WriteValue(PATCH_POLICY_KEY, PATCH_POLICY_VALUE, original));
        PeekingView view(f.registry);
        RunPatch(f, view);
        ASSERT_EQ(view.during, os::RegistryStatus::Ok);
        EXPECT_EQ(view.value.type, original.type);
        EXPECT_EQ(view.value.data, (std::vector<uint8_t>{0xFF, 0, 0, 0}));
        const os::RegistryValue after = Read(f.registry, PATCH_POLICY_KEY, PATCH_POLICY_VALUE);
        EXPECT_EQ(after.type, original.type);
        EXPECT_EQ(after.data, original.data);
        // A saved copy left after a normal end would be taken for a killed run's at the next
        // start.
        os::RegistryStatus saved;
        Read(f.registry, PATCH_OWN_KEY, PATCH_SAVED_POLICY_VALUE, &saved);
        EXPECT_EQ(saved, os::RegistryStatus::NotFound);
    }
}

TEST(AutorunPolicy, AbsentOrOddValuesAreLeftAlone) {
    {
        PatchFixture f;
        PeekingView view(f.registry);
        RunPatch(f, view);
        EXPECT_EQ(view.during, os::RegistryStatus::NotFound);
        os::RegistryStatus s;
        Read(f.registry, PATCH_POLICY_KEY, PATCH_POLICY_VALUE, &s);
        EXPECT_EQ(s, os::RegistryStatus::NotFound);
    }
    // Two bytes are too few for the policy and a string is the wrong kind, so neither is changed,
    // even during the run. The explicit length keeps the zero byte.
    const os::RegistryValue odd[] = {os::RegistryValue::Binary("\x91\0", 2), os::RegistryValue::String("0x91")};
    for (const os::RegistryValue& v : odd) {
        PatchFixture f;
        ASSERT_TRUE(f.registry.WriteValue(PATCH_POLICY_KEY, PATCH_POLICY_VALUE, v));
        PeekingView view(f.registry);
        RunPatch(f, view);
        EXPECT_EQ(view.value.data, v.data);
        EXPECT_EQ(Read(f.registry, PATCH_POLICY_KEY, PATCH_POLICY_VALUE).data, v.data);
    }
}

TEST(AutorunPolicy, AKilledRunsLeftoverIsPutBackAtTheNextStart) {
    PatchFixture f;
    ASSERT_TRUE(f.registry.WriteValue(PATCH_POLICY_KEY, PATCH_POLICY_VALUE, os::RegistryValue::Number(0x91)));
    AutorunPolicy killed;
    DisableAutorun(killed, f.registry);  // and never restored
    ASSERT_TRUE(killed.changed);
    EXPECT_EQ(Read(f.registry, PATCH_POLICY_KEY, PATCH_POLICY_VALUE).AsNumber(), 0xFFu);

    PeekingView view(f.registry);
    RunPatch(f, view);
    // Ending at 0x91 shows that the leftover was put back before the policy was saved again.
    // Otherwise 0xFF would have been saved as the original and 0x91 lost.
    EXPECT_EQ(view.value.AsNumber(), 0xFFu);
    EXPECT_EQ(Read(f.registry, PATCH_POLICY_KEY, PATCH_POLICY_VALUE).AsNumber(), 0x91u);
    os::RegistryStatus saved;
    Read(f.registry, PATCH_OWN_KEY, PATCH_SAVED_POLICY_VALUE, &saved);
    EXPECT_EQ(saved, os::RegistryStatus::NotFound);
    // Restoring twice changes nothing more.
    AutorunPolicy none;
    // This policy object records no change and no saved copy remains, so neither call has anything
    // to restore.
    RestoreAutorunPolicy(none, f.registry);
    RestoreLeftoverAutorunPolicy(f.registry);
    EXPECT_EQ(Read(f.registry, PATCH_POLICY_KEY, PATCH_POLICY_VALUE).AsNumber(), 0x91u);
}
