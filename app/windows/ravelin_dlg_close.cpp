// Closing the main window: every way it closes stops the worker threads first.
#include "app/windows/ravelin_dlg.h"
#include "protocol/dbg_log.h"
#include "station/station_engine.h"

void CRavelinDlg::ShutdownWorkers() {
    // Passes whether a pass is running, and logs which way the shutdown ended.
    const bool ended = engine_.Shutdown(testRunning_ || upgradeRunning_);
    TheDbgLog().Print(1, ended ? u"All child threads have exited gracefully\n"
                               : u"Some child threads have not exited gracefully\n");
}

void CRavelinDlg::ShutdownOnce() {
    // shutDown_ lets Exit and then the destructor both call this while the workers stop only once;
    // the package server's Stop runs on every call.
    if (opened_ && !shutDown_) {
        shutDown_ = true;
        ShutdownWorkers();
    }
    packageServer_.Stop();
}

void CRavelinDlg::OnExit() {
    ShutdownOnce();
    EndDialog(ui::kIdOk);
}

void CRavelinDlg::OnCancel() {
    ShutdownOnce();
    EndDialog(ui::kIdCancel);
}
