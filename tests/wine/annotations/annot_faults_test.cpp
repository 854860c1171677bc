// Every read, write and seek of an update failing in turn, through an mmio I/O procedure of
// the test's own: the update either succeeds with the case's result or stops with code 2 (a
// read or seek failed) or 4 (a write failed), the failing rewrite leaving the file byte for
// byte as it was before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>
#include <string>

#include "annot_fixture.h"

using namespace annottest;
using namespace annot_cases;
using riff_cases::Show;

namespace {

class AnnotFaults : public testing::TestWithParam<UpdateCase> {};

TEST_P(AnnotFaults, EveryOperationFailingInTurn)
{
    const UpdateCase &c = GetParam();
    ScratchDir dir;
    CurrentFolder here(dir.path());
    const std::string path = dir.File("faults.wav");
    const Bytes dib = PictureBytes(c.picture);
    std::unique_ptr<HostPicture> picture;
    if (dib.empty())
        ClearCurrentPicture();
    else
        picture = std::make_unique<HostPicture>(dib);
    // What the file holds after the first rewrites of the update (label; label and picture),
    // each a state a failure of a later one may leave. The procedure cannot cut its file: a
    // shorter result keeps the old end behind the form.
    std::vector<Bytes> states = {c.before};
    const struct {
        const char *pszLabel, *pszDescription;
        bool fPicture;
    } steps[] = {{c.pszLabel, nullptr, false},
                 {c.pszLabel, nullptr, c.picture != PictureChange::Kept},
                 {c.pszLabel, c.pszDescription, c.picture != PictureChange::Kept}};
    for (const auto &step : steps) {
        ASSERT_TRUE(WriteFileBytes(path, c.before));
        HMMIO hmmio = OpenWithFaults(path);
        ASSERT_NE(hmmio, nullptr);
        EXPECT_EQ(UpdateAsHost(hmmio, step.pszLabel, step.pszDescription, step.fPicture), 0u);
        mmioClose(hmmio, 0);
        states.push_back(ReadFileBytes(path));
    }
    const Bytes &expected = states.back();
    ASSERT_GE(expected.size(), c.after.size());
    ASSERT_EQ(Show(Bytes(expected.begin(), expected.begin() + c.after.size())), Show(c.after))
        << "without failures";

    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << "operation " << nth << " fails");
        ASSERT_TRUE(WriteFileBytes(path, c.before));
        HMMIO hmmio = OpenWithFaults(path);
        ASSERT_NE(hmmio, nullptr);
        const OldTexts old = ReadOldTexts(hmmio);
        FaultPlan plan;
        plan.nFailAt = nth;
        ArmFaults(&plan);
        const DWORD dw = UpdateWithOldTexts(hmmio, old, c.pszLabel, c.pszDescription,
                                            c.picture != PictureChange::Kept);
        ArmFaults(nullptr);
        mmioClose(hmmio, 0);
        EXPECT_EQ(FilesMatching(dir.path(), "*"), std::vector<std::string>{"faults.wav"});
        if (!plan.chFailed || dw == 0) {
            // Only the last step of a rewrite, placing the handle back inside the form, may
            // fail without changing the answer or the file.
            EXPECT_EQ(dw, 0u);
            EXPECT_TRUE(!plan.chFailed || plan.chFailed == 's') << plan.chFailed;
            EXPECT_EQ(Show(ReadFileBytes(path)), Show(expected));
            if (!plan.chFailed)
                break;
            continue;
        }
        EXPECT_EQ(dw, DWORD(plan.chFailed == 'w' ? VXERR_WRITE : VXERR_READ))
            << "the failed operation was a " << plan.chFailed;
        const Bytes now = ReadFileBytes(path);
        ASSERT_TRUE(std::find(states.begin(), states.end() - 1, now) != states.end() - 1)
            << "the file is neither as it was nor as the rewrites before the failure left it: "
            << Show(now);
        ASSERT_LT(nth, 1000);
    }
    ClearCurrentPicture();
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnotFaults, testing::ValuesIn(UpdateCases()),
                         [](const testing::TestParamInfo<UpdateCase> &ti) {
                             return std::string(ti.param.pszName);
                         });

}  // namespace
