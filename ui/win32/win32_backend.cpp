/*
 * Implements the backend over Win32: peers are Win32DialogPeer windows; message boxes, file
 * choosing and key state go to the system calls; and the posted receiver and the single-instance
 * guard are built on hidden message-only relay windows. A relay window's procedure calls the
 * std::function whose address is in its user data, so that function must outlive the window; each
 * user keeps it as a member beside the window handle. ProcessEvents pumps the thread's queue and
 * lets the live dialogs' keys reach the dialog manager first.
 */
#include "ui/win32/win32_backend.h"

#include "ui/win32/win32_dialog_peer.h"
#include "ui/win32/win32_headers.h"

#include <chrono>
#include <deque>
#include <mutex>

namespace ui {
namespace {

// Reinterprets UTF-16 text as wchar_t, which holds where wchar_t is 16 bits wide, as on Windows.
const wchar_t* W(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// With no owner peer there is no owner window; the downcast relies on the owner peer having come
// from this backend's MakePeer.
HWND WindowOf(DialogPeer* peer) {
    return peer ? static_cast<Win32DialogPeer*>(peer)->window() : nullptr;
}

// A hidden message-only window of one class, whose procedure calls a function kept in
// the window's user data.
constexpr wchar_t kRelayClass[] = L"RavelinRelayWindow";

LRESULT CALLBACK RelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only application messages reach the stored function, which gets the message number so it can
    // tell requests apart. Everything else goes to the default procedure, including creation
    // messages that arrive while the user data is still zero, which the null check also covers.
    if (message >= WM_APP) {
        auto* call =
            reinterpret_cast<std::function<void(UINT)>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (call && *call) {
            (*call)(message);
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeRelayWindow(std::function<void(UINT)>* call) {
    // The class is registered once per process, on first use; a failed registration is remembered
    // as zero, and every later call then returns no window.
    static const ATOM registered = [] {
        WNDCLASSW cls{};
        cls.lpfnWndProc = RelayProc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = kRelayClass;
        return RegisterClassW(&cls);
    }();
    if (!registered) {
        return nullptr;
    }
    // HWND_MESSAGE as parent makes a message-only window, which is never shown yet still receives
    // posted messages.
    HWND hwnd = CreateWindowExW(0, kRelayClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (hwnd) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(call));
    }
    return hwnd;
}

// The relay's two requests lie at or above WM_APP, apart from system messages, so RelayProc hands
// them to the stored function.
constexpr UINT kDeliverMessage = WM_APP + 1;
constexpr UINT kActivateMessage = WM_APP + 2;

// Posting to the handle (any thread) queues the message here and posts a wake-up to a
// real window of the user-interface thread, whose procedure hands the queue to the
// handler in posting order. Destroying it unregisters the handle first, then frees what is
// still queued.
class Win32PostedReceiver final : public PostedReceiver, public platform::MessageReceiver {
  public:
    // Members are built in declaration order: call_ exists before hwnd_ takes its address, and the
    // handle is registered last, once there is a window to wake.
    explicit Win32PostedReceiver(std::function<void(platform::Message&)> handler)
        : handler_(std::move(handler)), call_([this](UINT) { DeliverPending(); }),
          hwnd_(MakeRelayWindow(&call_)), handle_(platform::RegisterWindow(this)) {}
    ~Win32PostedReceiver() override {
        // Unregistering first stops new posts; the relay window goes next, so no wake-up runs
        // DeliverPending during teardown; the queue is cleared last, under the lock.
        platform::UnregisterWindow(handle_);
        if (hwnd_) {
            DestroyWindow(hwnd_);
        }
        const std::lock_guard lock(mutex_);
        queue_.clear();
    }

    platform::WindowHandle handle() const override { return handle_; }

    void DeliverPending() override {
        // Each message is taken out under the lock but handled outside it, so a handler that posts
        // again does not deadlock, and messages queued meanwhile are delivered in this same call.
        for (;;) {
            platform::Message message;
            {
                const std::lock_guard lock(mutex_);
                if (queue_.empty()) {
                    return;
                }
                message = std::move(queue_.front());
                queue_.pop_front();
            }
            if (handler_) {
                handler_(message);
            }
        }
    }

    void Enqueue(platform::Message message) override {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(message));
        }
        // One wake-up is posted per message; a wake-up that finds the queue already drained by an
        // earlier one returns at once.
        PostMessageW(hwnd_, kDeliverMessage, 0, 0);
    }

  private:
    std::function<void(platform::Message&)> handler_;
    std::function<void(UINT)> call_;
    HWND hwnd_;
    std::mutex mutex_;
    std::deque<platform::Message> queue_;
    platform::WindowHandle handle_;
};

// The single-instance guard as a named file mapping: the first instance creates it and
// writes the handle of a window of its own into it; a later start finds the mapping, posts
// that window a request to activate, and ends.
class Win32InstanceGuard final : public InstanceGuard {
  public:
    explicit Win32InstanceGuard(std::u16string name) : name_(std::move(name)) {}
    ~Win32InstanceGuard() override {
        if (view_) {
            UnmapViewOfFile(view_);
        }
        if (mapping_) {
            CloseHandle(mapping_);
        }
        if (hwnd_) {
            DestroyWindow(hwnd_);
        }
    }

    bool ActivateRunningInstance(int waitMs) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            // The mapping may not exist yet while the first instance is still starting, so the
            // open is retried every 20 ms until the deadline.
            HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, W(name_));
            if (mapping) {
                HWND target = nullptr;
                if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(HWND))) {
                    // The first instance's relay window, as written by its Publish; zero while it
                    // has not been written.
                    target = *static_cast<HWND const*>(view);
                    UnmapViewOfFile(view);
                }
                CloseHandle(mapping);
                // A missing window or a failed post, for example because that process has gone,
                // leads to another try rather than an answer.
                if (target && PostMessageW(target, kActivateMessage, 0, 0)) {
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            Sleep(20);
        }
    }

    bool Publish(std::function<void()> activate) override {
        activate_ = std::move(activate);
        error_.clear();
        // A second Publish only replaces the activation callback.
        if (mapping_) {
            return true;
        }
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            sizeof(HWND), W(name_));
        if (!mapping) {
            error_ = u"cannot create the named file mapping";
            return false;
        }
        // CreateFileMappingW also succeeds on a name that already exists, and then reports
        // ERROR_ALREADY_EXISTS; closing the handle here keeps this process from holding the other
        // instance's mapping open.
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(mapping);
            error_ = u"another instance is running";
            return false;
        }
        mapping_ = mapping;
        // call_ is set before the relay window is made, since the window keeps its address.
        call_ = [this](UINT message) {
            if (message == kActivateMessage && activate_) {
                activate_();
            }
        };
        hwnd_ = MakeRelayWindow(&call_);
        // The view stays mapped for the guard's life and holds the relay window's handle for later
        // starts to read.
        view_ = MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(HWND));
        if (view_) {
            *static_cast<HWND*>(view_) = hwnd_;
        }
        return true;
    }

    const std::u16string& error() const override { return error_; }

  private:
    std::u16string name_;
    std::u16string error_;
    std::function<void()> activate_;
    std::function<void(UINT)> call_;
    HANDLE mapping_ = nullptr;
    void* view_ = nullptr;
    HWND hwnd_ = nullptr;
};

} // namespace

Win32Backend::Win32Backend() {
    // The backend is installed for its lifetime, and on destruction it is removed only if it is
    // still the current one, so a newer backend stays installed.
    InstallBackend(this);
}

Win32Backend::~Win32Backend() {
    if (CurrentBackend() == this) {
        InstallBackend(nullptr);
    }
}

std::unique_ptr<DialogPeer> Win32Backend::MakePeer(Dialog& dialog, const DialogTemplate& layout,
                                                   DialogPeer* owner) {
    // A peer whose window could not be created is dropped, so callers get null rather than a peer
    // without a window.
    auto peer = std::make_unique<Win32DialogPeer>(dialog, layout, WindowOf(owner));
    if (!peer->valid()) {
        return nullptr;
    }
    return peer;
}

MessageBoxResult Win32Backend::ShowMessageBox(DialogPeer* owner, const MessageBoxCall& call) {
    const int answer = MessageBoxW(WindowOf(owner), W(call.text), W(call.caption), call.style);
    // Only Yes and No are told apart; OK, Cancel and every other answer map to Ok.
    switch (answer) {
    case IDYES:
        return MessageBoxResult::Yes;
    case IDNO:
        return MessageBoxResult::No;
    default:
        return MessageBoxResult::Ok;
    }
}

KeyState Win32Backend::Keys() {
    // GetKeyState sets the high bit while the key is down, as of the message being handled.
    return {(GetKeyState(VK_CONTROL) & 0x8000) != 0, (GetKeyState(VK_SHIFT) & 0x8000) != 0};
}

std::unique_ptr<PostedReceiver>
Win32Backend::MakeReceiver(std::function<void(platform::Message&)> handler) {
    return std::make_unique<Win32PostedReceiver>(std::move(handler));
}

std::unique_ptr<InstanceGuard> Win32Backend::MakeInstanceGuard(const std::u16string& name) {
    return std::make_unique<Win32InstanceGuard>(name);
}

std::u16string Win32Backend::ChooseOpenFile(DialogPeer* owner, std::u16string_view title,
                                            std::u16string_view current,
                                            std::u16string_view filter) {
    // "Packages (*.bin)" becomes the pair the common dialog wants, then "All files".
    std::u16string filters(filter);
    const size_t open = filters.find(u'(');
    const size_t close = filters.find(u')', open);
    // "Packages (*.bin)" gives the pattern "*.bin". When '(' is missing, find of ')' from npos is
    // npos too, so without both brackets the pattern falls back to "*.*".
    std::u16string pattern = open != std::u16string::npos && close != std::u16string::npos
                                 ? filters.substr(open + 1, close - open - 1)
                                 : u"*.*";
    // The filter is pairs of display text and pattern, each ending in a zero, with one more zero
    // to close the list; the string keeps the embedded zeros.
    std::u16string spec =
        filters + u'\0' + pattern + u'\0' + u"All files (*.*)" + u'\0' + u"*.*" + u'\0' + u'\0';
    std::u16string titleText(title);
    std::u16string file(current);
    // The buffer starts with the current path, so the dialog opens on it, and is padded with zeros
    // to 32768 units for the answer.
    file.resize(32768, u'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = WindowOf(owner);
    dialog.lpstrFilter = W(spec);
    dialog.lpstrFile = reinterpret_cast<wchar_t*>(file.data());
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = W(titleText);
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog)) {
        return {};
    }
    // The chosen path ends at the first zero; cancelling or an error answers empty.
    file.resize(file.find(u'\0'));
    return file;
}

void Win32Backend::ProcessEvents(int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        MSG message{};
        // The deadline holds even while messages keep coming (a thread posting without a
        // pause must not keep the caller here for good).
        int handled = 0;
        // At least 64 messages are handled in each pass even past the deadline, and after that
        // only while time remains, so ProcessEvents(0) still handles one batch.
        while ((handled++ < 64 || std::chrono::steady_clock::now() < deadline) &&
               PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // WM_QUIT is posted again for the outer message loop, and this pump ends at once.
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            // Messages for live dialogs go through the dialog manager first, for Tab, Enter and
            // Esc.
            if (!Win32DialogPeer::TranslateDialogMessage(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        if (std::chrono::steady_clock::now() < deadline) {
            // Waits up to 1 ms or until input arrives, rather than spinning.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        }
    } while (std::chrono::steady_clock::now() < deadline);
}

} // namespace ui
