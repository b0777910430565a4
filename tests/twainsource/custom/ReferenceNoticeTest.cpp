// A shading reference taken by an application while the live window is
// open: the window's live display pauses for the take and comes back after
// it, unless it was paused before. Over the scripted camera API, whose call
// hook looks at the window while the camera API takes the reference.
#include "../live/SetupDlg3View.h"
#include "../live/dialog/DialogSupport.h"

#include <dlfcn.h>

#include <cstring>

namespace {

// Rows of the scripted camera API's binding table: the takes.
constexpr int kGetBlackRefRow = 22;
constexpr int kGetWhiteRefRow = 26;

// What the hook saw: the live display's pause flag at the take's row.
CSetupDlg3* g_window = nullptr;
int g_takeRow = -1;
int g_seen = -1;   // -1 the take never came, else the flag

void AtCall(int row) {
    if (row == g_takeRow && g_window) g_seen = Fields(g_window).m_Paused ? 1 : 0;
}

class ReferenceNotice : public dlgtest::Fixture {
protected:
    // The scripted camera API is loaded anew for each case: its hook
    // setter is looked up in the library loaded now.
    void BindHook() {
        setHook_ = nullptr;
        std::string path;
        ASSERT_TRUE(camapi::GetCameraApiLibraryPath(&path));
        void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr);
        setHook_ = reinterpret_cast<void (*)(void (*)(int))>(::dlsym(library, "ScriptSetCallHook"));
        ::dlclose(library);
        ASSERT_NE(setHook_, nullptr);
    }
    void TearDown() override {
        if (setHook_ && camapi::LoadedCameraApiLibrary() != -1) setHook_(nullptr);
        setHook_ = nullptr;
        g_window = nullptr;
        dlgtest::Fixture::TearDown();
    }
    void (*setHook_)(void (*)(int)) = nullptr;
};

TEST_F(ReferenceNotice, TheLiveDisplayPausesForTheTakeAndComesBackAfter) {
    enum class Take { Black, White };
    const struct {
        const char* name;
        Take take;
        long long answer;     // the camera API's answer to the take
        bool pausedBefore;    // something else paused the display first
    } cases[] = {
        {"black reference", Take::Black, 0, false},
        {"white reference", Take::White, 0, false},
        {"failed white reference", Take::White, 5, false},
        {"black reference, display paused before", Take::Black, 0, true},
        {"white reference, display paused before", Take::White, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(LoadScripted());
        ASSERT_NO_FATAL_FAILURE(BindHook());
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        ASSERT_FALSE(Fields(Dlg()).m_Paused);
        if (c.pausedBefore) Dlg()->SetLiveDisplay(1, false);

        const int row = c.take == Take::Black ? kGetBlackRefRow : kGetWhiteRefRow;
        script_.SetAnswer(row, c.answer);
        g_window = Dlg();
        g_takeRow = row;
        g_seen = -1;
        setHook_(&AtCall);
        if (c.take == Take::Black) {
            int32_t result = -1;
            EXPECT_EQ(source_->Dispatch(DG_IMAGE, DAT_BLACK_SHADING_REFERENCE, MSG_GET, &result), TWRC_SUCCESS);
        } else {
            // The application's path for the reference.
            const std::string path = (folder_ / "Ref1.srf").string();
            char name[260] = {};
            ASSERT_LT(path.size(), sizeof name);
            std::memcpy(name, path.data(), path.size());
            EXPECT_EQ(source_->Dispatch(DG_IMAGE, DAT_SHADING_REFERENCE, MSG_GET, name),
                      c.answer == 0 ? TWRC_SUCCESS : TWRC_FAILURE);
        }
        setHook_(nullptr);

        EXPECT_EQ(g_seen, 1);   // the take ran with the display paused
        EXPECT_EQ(Fields(Dlg()).m_Paused, c.pausedBefore);
        TearDown();
    }
}

} // namespace
