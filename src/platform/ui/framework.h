// Everything the program's windows use from the platform layer.
#pragma once

#include "platform/core/afxstrings.h"
#include "platform/core/msgbox.h"
#include "platform/core/reslib.h"
#include "platform/ui/cmdtarget.h"
#include "platform/ui/colordlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/customdraw.h"
#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/docview.h"
#include "platform/ui/frame.h"
#include "platform/ui/listctrl.h"
#include "platform/ui/notice.h"
#include "platform/ui/print.h"
#include "platform/ui/winapp.h"
#include "platform/ui/wnd.h"
