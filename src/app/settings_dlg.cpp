#include "app/settings_dlg.h"

#include <cstdio>

#include "acquisition/sampling_thread.h"
#include "config/config.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "resources/resource.h"
#include "store/live_writer.h"

namespace {

constexpr int kPortCount = 4; // detection and the port list cover COM1..COM4
constexpr int kLinkBaud = 2400;

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A refused value is named with the bounds the program keeps to, in the units of its field.
std::string RangeMessage(unsigned id, double min, double max) {
    return AfxFormatStrings(id, {Number(min), Number(max), Number(max / 3600)});
}

std::string ComPortName(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", n);
    return name;
}

void OpenPort(const std::string& portName) {
    g_serialPort.m_portName = ResolvePortDevice(portName);
    g_serialPort.m_baud = kLinkBaud;
    g_serialPort.Open();
}

void ShowCommFailed() { AfxMessageBox(LoadResString(IDS_COMM_FAILED), MB_OK | MB_ICONHAND); }

// A QM-X id byte whose high nibble names no group count from 1 to 8.
bool IsImpossibleQMXId(std::uint8_t id) {
    int model = 0, groups = 0;
    return (id & 0x0F) == protocol::kIdQMXLowNibble && !ModelFromId(id, &model, &groups);
}

} // namespace

// A paused thread may still be finishing an exchange it began before Pause: wait for it to be
// out of the link before this thread sends anything.
bool InstrumentLinkFree() {
    if (g_samplingRunning != 0 && g_samplingPaused == 0)
        return false;
    return WaitForSamplingLinkIdle(2000);
}

CSettingsDlg::CSettingsDlg(CWnd* parent) : CDialog(IDD_SETTINGS, parent) {}

BEGIN_MESSAGE_MAP(CSettingsDlg, CDialog)
    ON_CBN_CLOSEUP(IDC_INSTRUMENT_TYPE, &CSettingsDlg::OnCloseupInstrumentType)
    ON_CBN_SELCHANGE(IDC_INSTRUMENT_TYPE, &CSettingsDlg::OnSelchangeInstrumentType)
    ON_BN_CLICKED(IDC_DETECT, &CSettingsDlg::OnDetect)
    ON_BN_CLICKED(IDC_GROUP1, &CSettingsDlg::OnGroup1)
    ON_BN_CLICKED(IDC_GROUP1 + 1, &CSettingsDlg::OnGroup2)
    ON_BN_CLICKED(IDC_GROUP1 + 2, &CSettingsDlg::OnGroup3)
    ON_BN_CLICKED(IDC_GROUP1 + 3, &CSettingsDlg::OnGroup4)
    ON_BN_CLICKED(IDC_GROUP1 + 4, &CSettingsDlg::OnGroup5)
    ON_BN_CLICKED(IDC_GROUP1 + 5, &CSettingsDlg::OnGroup6)
    ON_BN_CLICKED(IDC_GROUP1 + 6, &CSettingsDlg::OnGroup7)
    ON_BN_CLICKED(IDC_GROUP1 + 7, &CSettingsDlg::OnGroup8)
    ON_CBN_CLOSEUP(IDC_GROUP_COUNT, &CSettingsDlg::OnCloseupGroupCount)
    ON_CBN_SELCHANGE(IDC_GROUP_COUNT, &CSettingsDlg::OnSelchangeGroupCount)
    ON_BN_CLICKED(IDC_READ_CHANNELS, &CSettingsDlg::OnReadChannels)
    ON_BN_CLICKED(IDC_WRITE_CHANNELS, &CSettingsDlg::OnWriteChannels)
END_MESSAGE_MAP()

void CSettingsDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    for (int c = 0; c < kMaxChannels; ++c)
        DDX_Check(dx, IDC_CH1 + static_cast<UINT>(c), m_channelFlag[c]);
    for (int g = 0; g < kMaxGroups; ++g)
        DDX_Check(dx, IDC_GROUP1 + static_cast<UINT>(g), m_groupFlag[g]);
    DDX_Text(dx, IDC_AUTO_SAVE, m_autoSaveMinutes);
    DDV_MinMaxInt(dx, m_autoSaveMinutes, kMinAutoSaveMinutes, kMaxAutoSaveMinutes,
                  RangeMessage(IDS_RANGE_AUTO_SAVE, kMinAutoSaveMinutes, kMaxAutoSaveMinutes));
    DDX_Check(dx, IDC_COLOR_PRINT, m_colorPrint);
    DDX_CBIndex(dx, IDC_COM_PORT, m_portIndex);
    DDX_Text(dx, IDC_SAMP_INTERVAL, m_sampleInterval);
    DDV_MinMaxInt(dx, m_sampleInterval, kMinSampleInterval, kMaxSampleInterval,
                  RangeMessage(IDS_RANGE_INTERVAL, kMinSampleInterval, kMaxSampleInterval));
    DDX_CBIndex(dx, IDC_INSTRUMENT_TYPE, m_model);
    DDX_Check(dx, IDC_PRINT_CH_MARK, m_printChannelMark);
    DDX_Check(dx, IDC_PRINT_HEADER, m_printHeader);
    DDX_CBIndex(dx, IDC_GROUP_COUNT, m_groupIndex);
    DDX_Text(dx, IDC_SAVE_TIME, m_recordHours);
    DDV_MinMaxFloat(dx, m_recordHours, kMinRecordHours, kMaxRecordHours,
                    RangeMessage(IDS_RANGE_RECORD_HOURS, kMinRecordHours, kMaxRecordHours));
    DDX_Text(dx, IDC_STORE_URL, m_storeUrl);
    DDX_Text(dx, IDC_STORE_STATION, m_station);
}

BOOL CSettingsDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    for (int g = 0; g < kMaxGroups; ++g) {
        m_groupFlag[g] = 0;
        for (int k = 0; k < kChannelsPerGroup; ++k)
            if (m_channelFlag[g * kChannelsPerGroup + k])
                m_groupFlag[g] = 1;
    }
    UpdateData(FALSE);
    ApplyGroupCount();

    m_portIndex = 0; // a name other than COM1..COM4 shows as COM1
    for (int n = 1; n <= kPortCount; ++n)
        if (m_portName == ComPortName(n))
            m_portIndex = n - 1;
    UpdateData(FALSE);
    return TRUE;
}

void CSettingsDlg::ApplyGroupCount() {
    if (!UpdateData(TRUE))
        return; // the refused field keeps the focus; nothing else changes
    EnableGroupsAndChannels();
}

void CSettingsDlg::EnableGroupsAndChannels() {
    for (int g = 0; g < kMaxGroups; ++g) {
        const bool covered = g <= m_groupIndex;
        if (!covered)
            m_groupFlag[g] = 0;
        if (CWnd* box = GetDlgItem(IDC_GROUP1 + static_cast<UINT>(g)))
            box->EnableWindow(covered);
    }
    for (int c = 0; c < kMaxChannels; ++c)
        if (CWnd* box = GetDlgItem(IDC_CH1 + static_cast<UINT>(c)))
            box->EnableWindow(c < kChannelsPerGroup * m_groupIndex + kChannelsPerGroup);
    UpdateData(FALSE);
}

void CSettingsDlg::OnCloseupInstrumentType() {
    if (!UpdateData(TRUE))
        return;
    // QM-1 is one group, QM-2 two; a QM-X keeps the count shown.
    if (m_model == kModelQM1 || m_model == kModelQM2)
        m_groupIndex = m_model;
    EnableGroupsAndChannels();
}

void CSettingsDlg::OnCloseupGroupCount() { ApplyGroupCount(); }

// The arrow keys and the wheel change a closed list without closing it up: the boxes follow
// every choice. A choice the close-up already applied is not applied twice.
void CSettingsDlg::OnSelchangeInstrumentType() {
    if (ComboIndex(IDC_INSTRUMENT_TYPE) != m_model)
        OnCloseupInstrumentType();
}

void CSettingsDlg::OnSelchangeGroupCount() {
    if (ComboIndex(IDC_GROUP_COUNT) != m_groupIndex)
        ApplyGroupCount();
}

int CSettingsDlg::ComboIndex(UINT id) {
    const auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id));
    return combo ? combo->GetCurSel() : -1;
}

void CSettingsDlg::OnGroup(int group) {
    if (!UpdateData(TRUE))
        return;
    for (int k = 0; k < kChannelsPerGroup; ++k)
        m_channelFlag[group * kChannelsPerGroup + k] = m_groupFlag[group];
    UpdateData(FALSE);
}

void CSettingsDlg::OnDetect() {
    if (!InstrumentLinkFree())
        return ShowCommFailed();

    if (g_serialPort.m_isOpen)
        g_serialPort.Close();
    CWaitCursor wait;

    int found = 0;
    std::uint8_t id = 0;
    for (int n = 1; n <= kPortCount && !found; ++n) {
        OpenPort(ComPortName(n));
        if (!g_serialPort.m_isOpen)
            continue;
        // A QM-X naming an impossible group count is no instrument we can set up.
        if (g_instrument.Identify(&id) < 0 || IsImpossibleQMXId(id)) {
            g_serialPort.Close();
            continue;
        }
        found = n; // the port stays open
    }

    if (found) {
        m_portIndex = found - 1;
        m_portName = ComPortName(found);
        int model = 0, groups = 0;
        if (ModelFromId(id, &model, &groups)) {
            m_model = model;
            m_groupIndex = groups - 1;
        }
        UpdateData(FALSE);
        ApplyGroupCount();
        wait.Restore();
    } else {
        wait.Restore(); // the message is read with the normal cursor
        ShowCommFailed();
    }
    UpdateData(FALSE);
}

void CSettingsDlg::OpenPortIfClosed() {
    if (!g_serialPort.m_isOpen)
        OpenPort(m_portName); // a failure shows as the failure of the exchange
}

void CSettingsDlg::OnReadChannels() {
    // The members as last exchanged: the selection is read only from a QM-X.
    if (m_model != kModelQMX)
        return;
    if (!InstrumentLinkFree())
        return ShowCommFailed();
    OpenPortIfClosed();
    std::uint8_t config[protocol::kChannelConfigBytes] = {};
    if (g_instrument.ReadChannelConfig(config) < 0)
        return ShowCommFailed();
    for (int g = 0; g < kMaxGroups; ++g) {
        m_groupFlag[g] = (config[0] >> g) & 1;
        for (int k = 0; k < kChannelsPerGroup; ++k)
            m_channelFlag[g * kChannelsPerGroup + k] = (config[1 + g] >> k) & 1;
    }
    UpdateData(FALSE);
}

void CSettingsDlg::BuildChannelConfig(std::uint8_t config[protocol::kChannelConfigBytes]) const {
    for (int i = 0; i < protocol::kChannelConfigBytes; ++i)
        config[i] = 0;
    for (int g = 0; g < kMaxGroups; ++g)
        for (int k = 0; k < kChannelsPerGroup; ++k)
            if (m_channelFlag[g * kChannelsPerGroup + k]) {
                config[0] |= static_cast<std::uint8_t>(1u << g);
                config[1 + g] |= static_cast<std::uint8_t>(1u << k);
            }
}

void CSettingsDlg::OnWriteChannels() {
    if (!UpdateData(TRUE))
        return;
    if (!InstrumentLinkFree())
        return ShowCommFailed();
    std::uint8_t config[protocol::kChannelConfigBytes];
    BuildChannelConfig(config);
    OpenPortIfClosed();
    // The mask frame's length follows g_instrumentType, not the model shown here.
    const int result =
        m_model == kModelQMX
            ? g_instrument.WriteChannelConfig(config)
            : g_instrument.SetChannelMask(static_cast<std::uint16_t>(config[1] | config[2] << 8));
    if (result < 0)
        ShowCommFailed();
    UpdateData(FALSE);
}

void CSettingsDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // A URL of no store is refused here, where it can still be corrected.
    CStoreTarget target;
    std::string why;
    if (!ResolveStoreTarget(m_storeUrl, &target, &why)) {
        AfxMessageBox(AfxFormatStrings(IDS_STORE_URL_REFUSED, {m_storeUrl}), MB_ICONEXCLAMATION);
        if (CWnd* field = GetDlgItem(IDC_STORE_URL))
            field->SetFocus();
        return;
    }
    // A QM-1 is one group and a QM-2 two, whatever way the lists were changed.
    if (m_model == kModelQM1 || m_model == kModelQM2)
        m_groupIndex = m_model;
    UpdateData(FALSE);
    m_portName = ComPortName(m_portIndex >= 0 && m_portIndex < kPortCount ? m_portIndex + 1 : 1);
    CDialog::OnOK();
}
