#pragma once
// The single-document application of the class library, as far as a
// program with one fixed frame and one form needs it: an application object
// with its start-up and run loop, a document template that makes the
// document, the frame window and the form view on a template, and the
// frame window with its menu bar, accelerator table and window procedure.
//
// Ownership: the application owns its templates; a template owns the
// documents it opened with their frames and views. A frame whose window is
// destroyed ends the loop when it is the main window.
#include "ui/Dialog.h"
#include "ui/Menu.h"
#include "ui/Window.h"

#include "base/Module.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pfui {

class FrameWindow;
class FormView;

class Document {
public:
    virtual ~Document() = default;
    // Called when the shell command makes a new document; false refuses it.
    virtual bool OnNewDocument() { return true; }
    FrameWindow* frame() const { return frame_; }
    FormView* view() const { return view_; }

private:
    friend class DocTemplate;
    FrameWindow* frame_ = nullptr;
    FormView* view_ = nullptr;
};

// A top-level window with a menu bar and an accelerator table from the
// resources named by one id, and one view filling its client area.
class FrameWindow : public Window {
public:
    FrameWindow() = default;
    ~FrameWindow() override;

    // Creates the frame: PreCreateWindow may change the creation values;
    // the menu and the accelerators of `resourceId` are loaded when the
    // module has them. false when the window cannot be made.
    virtual bool LoadFrame(pfbase::ModuleHandle module, uint32_t resourceId, uint32_t style,
                           const std::string& title);
    // Default: WS_OVERLAPPEDWINDOW at CW_USEDEFAULT, 640 x 480.
    virtual bool PreCreateWindow(CREATESTRUCT& cs);
    // Puts the view over the whole client area.
    virtual void RecalcLayout();
    // WM_COMMAND not taken by the view; true when handled.
    virtual bool OnCommand(uint32_t id);

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // Turns accelerator keys into commands.
    bool PreTranslateMessage(MSG* msg) override;

    FormView* view() const { return view_; }
    void SetView(FormView* view) { view_ = view; }
    HACCEL accelerators() const { return accel_; }
    // Replaces the table (the frame owns it and destroys the old one).
    void SetAccelerators(HACCEL table);

private:
    FormView* view_ = nullptr;
    HACCEL accel_ = nullptr;
};

// A form on a child dialog template inside the frame. Its keyboard handling
// lets the frame's accelerators come first.
class FormView : public Dialog {
public:
    FormView(pfbase::ModuleHandle module, const pfres::ResourceName& templateName) : Dialog(module, templateName) {}
    // Called once the form, its frame and its document exist.
    virtual void OnInitialUpdate() { UpdateData(false); }
    Document* GetDocument() const { return document_; }
    FrameWindow* GetParentFrame() const { return frame_; }
    bool PreTranslateMessage(MSG* msg) override;

protected:
    // The view's controls stay as the template placed them.
    bool OnInitDialog() override { return false; }
    void OnOK() override {}
    void OnCancel() override {}

private:
    friend class DocTemplate;
    Document* document_ = nullptr;
    FrameWindow* frame_ = nullptr;
};

class DocTemplate {
public:
    DocTemplate(pfbase::ModuleHandle module, uint32_t resourceId, std::function<Document*()> makeDocument,
                std::function<FrameWindow*()> makeFrame, std::function<FormView*()> makeView,
                uint32_t frameStyle = WS_OVERLAPPEDWINDOW);
    ~DocTemplate();
    DocTemplate(const DocTemplate&) = delete;
    DocTemplate& operator=(const DocTemplate&) = delete;

    // Document, frame (named after the resource string `resourceId`, or
    // "Untitled"), view; OnNewDocument; OnInitialUpdate; the frame shown.
    // Null when any step fails (what was made is taken down again).
    Document* OpenDocumentFile();
    size_t documentCount() const { return open_.size(); }

private:
    struct Open {
        std::unique_ptr<Document> document;
        std::unique_ptr<FormView> view;
        std::unique_ptr<FrameWindow> frame;
    };
    pfbase::ModuleHandle module_;
    uint32_t resourceId_;
    std::function<Document*()> makeDocument_;
    std::function<FrameWindow*()> makeFrame_;
    std::function<FormView*()> makeView_;
    uint32_t frameStyle_;
    std::vector<Open> open_;
};

struct CommandLineInfo {
    enum Command { FileNew, FileNothing };
    Command shellCommand = FileNew;
};

class WinApp {
public:
    explicit WinApp(pfbase::ModuleHandle module = nullptr);
    virtual ~WinApp();
    WinApp(const WinApp&) = delete;
    WinApp& operator=(const WinApp&) = delete;

    // The one application object of the process, null when none lives.
    static WinApp* Current();

    // InitInstance; when it agrees, Run; then ExitInstance. Answers the
    // exit code.
    int Start();
    // Default: nothing to do, true.
    virtual bool InitInstance() { return true; }
    // The message loop until WM_QUIT or, headless, until nothing can come.
    virtual int Run();
    virtual int ExitInstance() { return exitCode_; }

    void AddDocTemplate(std::unique_ptr<DocTemplate> tpl);
    // FileNew: a new document from the first template; it becomes the main
    // window. false when there is no template or it fails.
    bool ProcessShellCommand(const CommandLineInfo& info);
    virtual void OnFileNew();

    pfbase::ModuleHandle module() const { return module_; }
    FrameWindow* mainWindow() const { return main_; }
    void setMainWindow(FrameWindow* frame) { main_ = frame; }

protected:
    int exitCode_ = 0;

private:
    pfbase::ModuleHandle module_;
    std::vector<std::unique_ptr<DocTemplate>> templates_;
    FrameWindow* main_ = nullptr;
    bool newFailed_ = false;
};

} // namespace pfui
