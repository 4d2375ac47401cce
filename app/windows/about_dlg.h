// The About box: the program icon, the version text (control 1026) and "OK".
#pragma once

#include "ui/dialog.h"

inline constexpr int kAboutVersionTextId = 1026;

class CAboutDlg : public ui::Dialog {
  public:
    CAboutDlg();

  protected:
    void OnInitDialog() override;
};
