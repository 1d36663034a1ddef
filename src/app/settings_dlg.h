// The system settings dialog (template 130): port, model, groups, interval, recording length,
// auto-save, print options and the 64 channel use flags; it can also find the instrument on
// COM1..COM4 and read or write a QM-X's channel selection.
//
// It lives with the windows rather than with the configuration because it is a window: the
// configuration code builds without the window layer, for qmx-cli and the tests alike.
#pragma once

#include <cstdint>
#include <string>

#include "link/protocol.h"
#include "platform/ui/framework.h"
#include "shared/qmx.h"

class CSettingsDlg : public CDialog {
public:
    explicit CSettingsDlg(CWnd* parent = nullptr);

    // In the order of the data exchange that moves them.
    std::string m_portName; // "COM1".."COM4", or whatever config.ini held until OK
    int m_channelFlag[kMaxChannels] = {};
    int m_groupFlag[kMaxGroups] = {}; // derived from the channels when the dialog opens
    int m_autoSaveMinutes = 0;
    int m_colorPrint = 0;
    int m_portIndex = 0; // 0..3 for COM1..COM4
    int m_sampleInterval = 0;
    int m_model = 0; // kModelQM1, kModelQM2, kModelQMX
    int m_printChannelMark = 0;
    int m_printHeader = 0;
    int m_groupIndex = 0; // group count - 1
    float m_recordHours = 0.0f;
    // [STORE] of config.ini: empty URL for the store on this computer, empty station for the
    // host name.
    std::string m_storeUrl;
    std::string m_station;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The 9 bytes of a QM-X channel selection built from the channel flags: byte 0 marks the
    // groups with a selected channel, byte 1 + g the channels of group g.
    void BuildChannelConfig(std::uint8_t config[protocol::kChannelConfigBytes]) const;

protected:
    void OnOK() override;
    void OnCloseupInstrumentType();
    void OnDetect();
    void OnGroup1() { OnGroup(0); }
    void OnGroup2() { OnGroup(1); }
    void OnGroup3() { OnGroup(2); }
    void OnGroup4() { OnGroup(3); }
    void OnGroup5() { OnGroup(4); }
    void OnGroup6() { OnGroup(5); }
    void OnGroup7() { OnGroup(6); }
    void OnGroup8() { OnGroup(7); }
    void OnCloseupGroupCount();
    void OnSelchangeInstrumentType();
    void OnSelchangeGroupCount();
    void OnReadChannels();
    void OnWriteChannels();

    // Reads the controls, then enables the groups and channels the group count covers.
    void ApplyGroupCount();

    DECLARE_MESSAGE_MAP()

private:
    void OnGroup(int group);
    // The item a drop-down list shows now, -1 for none.
    int ComboIndex(UINT id);
    // Groups beyond the count are cleared and disabled; channels beyond it only disabled, so a
    // selected one stays selected.
    void EnableGroupsAndChannels();
    // Opens g_serialPort on the dialog's port name unless it is open.
    void OpenPortIfClosed();
};

// Whether the user-interface thread may use g_serialPort and g_instrument now. They have no
// lock; the sampling thread uses them while a recording runs and makes no exchange while
// paused. The settings command is enabled only in these states too.
bool InstrumentLinkFree();
