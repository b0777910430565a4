#pragma once
// The TWAIN test application: it stands in for an imaging application. One
// acquisition opens the source manager, opens a source (by product name or
// the default), negotiates the transfer mechanism, pixel type and bit
// depth, enables the source without its user interface, waits for the
// transfer, takes every pending image by the chosen mechanism into a bitmap
// file, ends the transfers and closes on the source's close request.
//
// It is a TWAIN 2 application (DF_APP2): from a TWAIN 2 manager it takes
// the entry points (DAT_ENTRYPOINT), whose memory functions make and read
// every handle, and registers a callback (DAT_CALLBACK2) that hears the
// source's notifications. Everything else runs on the calling thread; a
// notification the callback heard, or one a manager without callbacks
// queued (which wakes the thread through its parent window), is taken on
// this thread.
//
// With `showUI` the application opens a parent window in the window layer,
// enables the source with its own window and runs the standard TWAIN event
// loop: every message is offered to the source (MSG_PROCESSEVENT) and
// dispatched when the source does not take it. Acting as the person at the
// screen through the window layer's test driver, it waits until the source's
// window shows a live frame (and writes its picture when asked), presses the
// window's Acquire button, transfers what is announced, waits until the
// button is enabled again and closes the window with its close box; the
// source's close request ends the session. With `manual` the person at the
// screen does all that instead (the window layer shows the windows on the
// desktop), taking as many images as they like.
#include "twain/Records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pfbase {
class ManualClock;
}

namespace twainapp {

enum class Mechanism { Native, Memory, File };

// Sends one triplet to the open source, as the application.
using SourceCall = std::function<TW_UINT16(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)>;

struct Options {
    // The source manager's library; "" = the system's own (TWAIN_32.DLL).
    std::string dsm;
    std::string sourceFolder;        // "" = the source manager's own folder
    std::string productName;         // "" = the default source
    Mechanism mechanism = Mechanism::Native;
    int pixelType = -1;              // TWPT_...; -1 keeps the source's
    int bitDepth = -1;               // -1 keeps the source's
    uint32_t bufferBytes = 0;        // memory transfer buffer; 0 = the source's preference
    std::string outputFile = "twainapp.bmp";   // image n > 1 goes to "<name>-n.bmp"
    uint32_t timeoutMs = 30000;      // for each wait for the source
    bool listSources = false;        // lists the sources and opens none
    bool showUI = false;             // acquire through the source's own window
    std::string windowPicture;       // with showUI: the window's picture (PNG) once it shows a live frame
    // With showUI: the source gets no window of ours as the parent, so it
    // shows its window on a thread of its own, as for a Linux application;
    // this application then waits for the callback's notifications (no
    // DAT_EVENT) and runs its loop only for its own window.
    bool sourceWindowOnItsThread = false;
    // With showUI: nobody scripts the window; the person at the screen
    // works in it (Acquire, the sliders, the menus) until they close it.
    bool manual = false;
    // With showUI in tests: the platform clock the test installed, moved by
    // the loop when it has nothing else to do (at most timeoutMs per wait).
    pfbase::ManualClock* testClock = nullptr;
    // Called in the source's states 4 (open, negotiated) and 6 (an image
    // ready, before it is transferred) with the way to the source, for an
    // application's own triplets; with showUI also once in state 5 while
    // the capture the Acquire button started runs (from the messages the
    // source pumps on the application's thread meanwhile, or with
    // sourceWindowOnItsThread from the application's own loop).
    std::function<void(int state, const SourceCall& call)> atState;
    // Called on the application's thread after each image received and
    // written.
    std::function<void()> imageReceived;
};

struct Outcome {
    int images = 0;                  // images received and written
    int strips = 0;                  // memory transfer strips, all images
    bool mechanismRefused = false;   // the source kept another mechanism
    TW_UINT16 lastCondition = 0;     // condition code of the last failure
    std::vector<std::string> files;  // bitmap files written
    std::vector<std::string> sources;   // product names listed
    double enableToReadyMs = -1;     // MSG_ENABLEDS sent (with showUI: Acquire pressed) to MSG_XFERREADY heard; -1 never
    std::vector<double> transferMs;  // each image's transfer, all its strips
    // With showUI: what the session saw of the source's window.
    bool windowShown = false;        // the window opened and showed a live frame
    bool windowPictureWritten = false;
    bool acquirePressed = false;
    bool windowEnabledAgain = false; // Acquire enabled again after the transfer
    bool captureEndedWithoutImage = false;   // Acquire enabled again with no transfer announced
    bool closedByWindow = false;     // the close request followed the close box
};

// One report line per step, with the time it took.
using Reporter = std::function<void(const std::string& line)>;

// Runs one acquisition. The program built on it exits non-zero when
// `images` is 0.
Outcome Acquire(const Options& options, const Reporter& report);

// "native", "memory", "file"; false for anything else.
bool ParseMechanism(const std::string& text, Mechanism* out);
const char* MechanismName(Mechanism m);

} // namespace twainapp
