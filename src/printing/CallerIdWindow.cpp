/*
 * Shows a phone box at work: the caller's number with its area code split off, the direction of
 * the call, the channels, and a log of what the box reports. Opening the box empties
 * PhoneChannelTable and asks each usable channel to report to this window. A report reaches
 * customEvent as a message from which just the channel number is taken; OnPhoneEvent then fetches
 * the event itself from the box, decodes it and updates the labels and the log. The direction
 * label doubles as state, since a later event reads its text. The box has to be opened before
 * channels are listed or a recording can be stopped.
 */
#include "printing/CallerIdWindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "platform/CallerId.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(TPhoneCall)

SplitNumber SplitByAreaCode(const QString &number, const QString &areaCode) {
    // Both inputs are trimmed first, so stray blanks neither spoil the prefix test nor end up in
    // the joined number. Without an area code, local and full are the same text.
    const QString t = number.trimmed(), a = areaCode.trimmed();
    if (a.isEmpty()) return {t, t};
    // With area code 0571, the number 1234567 lacks the prefix, so it is already local and its
    // full form is 05711234567. Given 05711234567, the last line cuts four characters to get
    // 1234567 and keeps the whole as full.
    if (!t.startsWith(a)) return {t, a + t};
    return {t.mid(a.size()), t};
}

// Tests the mask against each table entry and joins the matching texts in table order, each
// bringing its own slash: 0x803 is 0x1 + 0x2 + 0x800 and gives "有喇叭/有来电显示/反级检测/". Bits without an
// entry, such as 0x200, add nothing, and 0 gives an empty text.
QString CapabilityText(int bits) {
    static const struct {
        int bit;
        const char *text;
    } caps[] = {{0x1, "有喇叭/"},       {0x2, "有来电显示/"},     {0x4, "话机拨号/"},     {0x8, "断开电话机/"},
                {0x10, "播放语音到电话机/"}, {0x20, "软摘机/"},     {0x40, "有耳机/MIC/"}, {0x80, "模拟话机震铃/"},
                {0x100, "收发传真/"},   {0x800, "反级检测/"}};
    QString s;
    for (const auto &c : caps)
        if (bits & c.bit) s += QString::fromUtf8(c.text);
    return s;
}

// Words for the code that an event of type 199 carries in its result. The code is unsigned, so
// whatever lies above 4 falls to the default text.
QString DeviceErrorText(quint32 code) {
    switch (code) {
    case 0: return QStringLiteral("读取数据错误");
    case 1: return QStringLiteral("写入数据错误");
    case 2: return QStringLiteral("数据帧ID丢失,可能是CPU太忙");
    case 3: return QStringLiteral("设备已经被拔掉");
    case 4: return QStringLiteral("序列号冲突");
    default: return QStringLiteral("未知错误");
    }
}

namespace {

// The parent owns the label. The height is fixed at 30, so a caller with a larger font has to set
// the geometry again.
QLabel *PhoneLabel(QWidget *parent, const char *name, const QString &text, int x, int y, int w) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, 30);
    return l;
}

QPushButton *PhoneButton(QWidget *parent, const char *name, const QString &text, int x, int y, int w, bool primary) {
    QPushButton *b = touch::MakeButton(parent, QLatin1String(name), text, primary ? touch::PrimaryStyle() : touch::SecondaryStyle());
    b->setGeometry(x, y, w, 44);
    return b;
}

}  // namespace

TPhoneCall::TPhoneCall() : TForm(nullptr, QStringLiteral("PhoneCall")) {
    setWindowTitle(QStringLiteral("PhoneCall"));
    closeOnEsc = true;
    SetDesignSize(820, 560);
    setStyleSheet(QStringLiteral("TPhoneCall{background:%1;} QLabel{font-size:15px;color:#1f2937;}"
                                 "QCheckBox{font-size:15px;} QListWidget{background:#ffffff;font-size:14px;border:1px solid #c9d3df;}")
                      .arg(QLatin1String(touch::kPage)));

    // The order matters: buildCallerNumber puts its labels into settingsBox, which buildSettings
    // creates.
    buildSettings();
    buildCallerNumber();
    buildLists();
}

// "使用来电识别 设置": the area code, the recording options and the device buttons.
void TPhoneCall::buildSettings() {
    settingsBox = new QGroupBox(QStringLiteral("使用来电识别 设置"), this);
    settingsBox->setObjectName(QStringLiteral("settingsBox"));
    settingsBox->setGeometry(12, 8, 796, 196);
    settingsBox->setStyleSheet(QStringLiteral("QGroupBox{font-size:15px;font-weight:600;border:1px solid #c9d3df;border-radius:6px;"
                                            "margin-top:10px;background:#f8fafc;}"
                                            "QGroupBox::title{subcontrol-origin:margin;left:12px;padding:0 4px;}"));
    PhoneLabel(settingsBox, "areaCodeCaption", QStringLiteral("本地电话区号："), 14, 30, 112);
    areaCodeEdit = new QLineEdit(settingsBox);
    areaCodeEdit->setObjectName(QStringLiteral("areaCodeEdit"));
    areaCodeEdit->setGeometry(126, 28, 90, 34);
    areaCodeEdit->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:17px;}"));
    // an area code is digits: the validator keeps letters out and gives the box the digit pad
    areaCodeEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), areaCodeEdit));
    setAreaCodeButton = PhoneButton(settingsBox, "setAreaCodeButton", QStringLiteral("设置本地区号"), 224, 24, 140, false);
    compressionCaption = PhoneLabel(settingsBox, "compressionCaption", QStringLiteral("文件压缩格式："), 384, 30, 120);
    compressionCaption->setEnabled(false);
    echoCancelCheck = new QCheckBox(QStringLiteral("回音抵消"), settingsBox);
    echoCancelCheck->setObjectName(QStringLiteral("echoCancelCheck"));
    echoCancelCheck->setGeometry(510, 30, 110, 30);
    autoGainCheck = new QCheckBox(QStringLiteral("自动增益"), settingsBox);
    autoGainCheck->setObjectName(QStringLiteral("autoGainCheck"));
    autoGainCheck->setGeometry(630, 30, 110, 30);
    recordCheck = new QCheckBox(QStringLiteral("接通电话后开始录音"), settingsBox);
    recordCheck->setObjectName(QStringLiteral("recordCheck"));
    recordCheck->setGeometry(14, 70, 220, 30);
    // Read at hang-up: HungUp calls StopRecording only while this is ticked.
    recordCheck->setChecked(true);
    openDeviceButton = PhoneButton(settingsBox, "openDeviceButton", QStringLiteral("打开电话来电识别设备"), 250, 66, 250, true);
    closeDeviceButton = PhoneButton(settingsBox, "closeDeviceButton", QStringLiteral("关闭电话来电识别设备"), 510, 66, 250, false);
    connect(openDeviceButton, &QPushButton::clicked, this, [this] { Guard([this] { openDeviceClicked(); }, this); });
    connect(closeDeviceButton, &QPushButton::clicked, this, [this] { Guard([this] { closeDeviceClicked(); }, this); });
}

// The incoming number, its direction and its split by the area code.
void TPhoneCall::buildCallerNumber() {
    callerCaption = PhoneLabel(settingsBox, "callerCaption", QStringLiteral("来电号码： "), 14, 120, 100);
    callerNumber = PhoneLabel(settingsBox, "callerNumber", QString(), 114, 114, 220);
    callerNumber->setStyleSheet(QStringLiteral("font-size:24px;font-weight:700;color:#b91c1c;"));
    // Replaces the height of 30 given by PhoneLabel with 40, to fit the 24 px digits.
    callerNumber->setGeometry(114, 114, 220, 40);
    direction = PhoneLabel(settingsBox, "direction", QString(), 344, 118, 110);
    direction->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;color:%1;").arg(QLatin1String(touch::kBlue)));
    localNumber = PhoneLabel(settingsBox, "localNumber", QString(), 14, 156, 320);
    fullNumber = PhoneLabel(settingsBox, "fullNumber", QString(), 344, 156, 420);
}

// The channels and the events of the box.
void TPhoneCall::buildLists() {
    auto *channels = PhoneLabel(this, "channelsCaption", QStringLiteral("设备通道："), 12, 212, 120);
    channels->setStyleSheet(QStringLiteral("font-weight:600;"));
    // The row number is the channel index: OpenPhoneDevice adds rows in channel order from 0, and
    // StopRecording uses the current row to index PhoneChannelTable. Sorting the list or inserting
    // other rows would break that match.
    channelList = new QListWidget(this);
    channelList->setObjectName(QStringLiteral("channelList"));
    channelList->setGeometry(12, 244, 150, 304);
    auto *events = PhoneLabel(this, "eventsCaption", QStringLiteral("设备事件："), 174, 212, 120);
    events->setStyleSheet(QStringLiteral("font-weight:600;"));
    eventLog = new QListWidget(this);
    eventLog->setObjectName(QStringLiteral("eventLog"));
    eventLog->setGeometry(174, 244, 634, 304);
}

void TPhoneCall::AddLog(const QString &text) {
    eventLog->addItem(text);
    // Making the new row current scrolls the list to it, so the latest event stays in view.
    eventLog->setCurrentRow(eventLog->count() - 1);
}

void TPhoneCall::openDeviceClicked() {
    // Closing first lets the button be pressed again while the box is open: the opening then
    // starts afresh.
    CurrentPhoneDevice().QNV_CloseDevice(255, 0);
    OpenPhoneDevice();
}

void TPhoneCall::closeDeviceClicked() {
    CurrentPhoneDevice().QNV_CloseDevice(255, 0);
    // With no rows the current row is -1, so StopRecording does nothing until the box is opened
    // again. The event log is kept.
    channelList->clear();
    AddLog(QStringLiteral("设备已关闭"));
}

QString TPhoneCall::DescribeCapabilities(int channel) { return CapabilityText(CurrentPhoneDevice().QNV_DevInfo(channel, 4)); }

void TPhoneCall::OpenPhoneDevice() {
    PhoneDevice &box = CurrentPhoneDevice();
    // Cleared before the attempt, so a failed opening leaves no channels from an earlier one on
    // show.
    channelList->clear();
    // A result below 1 means failure. The general advice is logged first, then the box's own
    // reason if it has one.
    if (box.QNV_OpenDevice(0, 0, 0) < 1) {
        AddLog(QStringLiteral("打开设备失败,请检查设备是否已经插入并安装了驱动,并且没有其它程序已经打开设备"));
        if (!box.FailureReason().isEmpty()) AddLog(box.FailureReason());
        return;
    }
    const int count = box.QNV_DevInfo(0, 7);
    AddLog(QStringLiteral("初始化设备成功,总共通道：%1").arg(count));
    // Drops recording handles left from an earlier opening. This comes before the channels are
    // told to report, so no event finds an old handle.
    for (PhoneChannel &c : PhoneChannelTable) c = PhoneChannel();
    for (int i = 0; i < count; ++i) {
        // With 18 channels, indexes 16 and 17 are logged as 17 and 18 and skipped. They get no row
        // and are not asked to report, which keeps the row numbers within PhoneChannelTable.
        if (i >= kPhoneChannels) {
            // The handle table has room for 16 channels; the rest stay unused.
            AddLog(QStringLiteral("通道ID=%1 未使用").arg(i + 1));
            continue;
        }
        box.QNV_SetDevCtrl(i, 12, 0);
        // Names this window as the receiver of the channel's events; they arrive in customEvent.
        box.QNV_Event(i, 30, this, nullptr);
        channelList->addItem(QStringLiteral("通道%1").arg(i + 1));
        // People see channel numbers from 1, while calls to the box count from 0.
        AddLog(QStringLiteral("通道ID=%1 设备ID=%2 序列号=%3 设备类型=%4 芯片类型=%5 模块=%6")
                   .arg(i + 1)
                   .arg(box.QNV_DevInfo(i, 8))
                   .arg(box.QNV_DevInfo(i, 6))
                   .arg(box.QNV_DevInfo(i, 3))
                   .arg(box.QNV_DevInfo(i, 1))
                   .arg(DescribeCapabilities(i)));
    }
    // StopRecording works from the selected row, so one is selected from the start.
    if (channelList->count() > 0) channelList->setCurrentRow(0);
    AddLog(QStringLiteral("初始化通道参数完成"));
}

void TPhoneCall::customEvent(QEvent *e) {
    if (e->type() == static_cast<QEvent::Type>(kPhoneEventMessage)) {
        // The channel is copied out and captured by value, so the handler does not depend on the
        // event object, which Qt deletes after delivery.
        const int channel = static_cast<PhoneEventMessage *>(e)->channel;
        Guard([this, channel] { OnPhoneEvent(channel); }, this);
        return;
    }
    TForm::customEvent(e);
}

void TPhoneCall::ShowDeviceError(quint32 code) { AddLog(DeviceErrorText(code)); }

void TPhoneCall::StopRecording(int channelIndex) {
    Q_UNUSED(channelIndex);
    const int selected = channelList->currentRow();
    // The row is -1 when the list is empty or nothing is selected.
    if (selected < 0 || selected >= kPhoneChannels) return;
    PhoneChannel &c = PhoneChannelTable[selected];
    // A handle below 1 means there is no recording to stop. Setting it to -1 below makes a second
    // call harmless, as when both sides hang up and events 2 and 17 each come through HungUp.
    if (c.recordHandle < 1) return;
    CurrentPhoneDevice().QNV_RecordFile(selected, 9, c.recordHandle, 0, 0);
    c.recordHandle = -1;
    AddLog(QStringLiteral("停止"));
}

void TPhoneCall::HungUp(int channel) {
    if (recordCheck->isChecked()) StopRecording(channel);
    // The next lift of the handset reads this text; left at "来电", it would make an outgoing call
    // look like an answered one.
    direction->clear();
}

void TPhoneCall::OnPhoneEvent(int channel) {
    PhoneDevice &box = CurrentPhoneDevice();
    QByteArray buffer;
    // The message told only that something happened on the channel; this call fills the buffer
    // with the event itself. A buffer that cannot be decoded is dropped without a log line.
    box.QNV_Event(channel, 1, nullptr, &buffer);
    PhoneEvent ev;
    if (!DecodePhoneEvent(buffer, &ev)) return;
    const int c = ev.channel;
    switch (ev.type) {
    case 1:
        ChannelLog(c, QStringLiteral("本地话机摘机"));
        if (box.QNV_General(c, 5, 0, 0) == 0) {
            box.QNV_SetDevCtrl(c, 2, 0);
            ChannelLog(c, QStringLiteral("自动软挂机，禁止带耳麦的设备进行3方通话"));
        }
        // The old text decides: after "来电" from event 4, lifting the handset means answering; from
        // the empty text HungUp leaves, it means dialling out.
        direction->setText(direction->text() == QStringLiteral("来电") ? QStringLiteral("接听来电") : QStringLiteral("去电"));
        break;
    case 2:
        ChannelLog(c, QStringLiteral("本地话机挂机"));
        HungUp(c);
        break;
    case 3:
        // One event type covers both phases of ringing: data beginning with "0" is the start of a
        // ring, anything else, empty data included, the pause.
        ChannelLog(c, ev.data.startsWith(QLatin1Char('0')) ? QStringLiteral("来电响铃开始") : QStringLiteral("来电响铃静音"));
        break;
    case 4: {
        ChannelLog(c, QStringLiteral("获取到来电号码 ") + ev.data);
        callerNumber->setText(ev.data.trimmed());
        // Read afresh for each caller, so an edited area code counts from the next call on.
        AreaCode = areaCodeEdit->text().trimmed();
        if (!AreaCode.isEmpty()) {
            const SplitNumber n = SplitByAreaCode(ev.data, AreaCode);
            localNumber->setText(n.local);
            fullNumber->setText(n.full);
            direction->setText(QStringLiteral("来电"));
        }
        break;
    }
    case 5: ChannelLog(c, QStringLiteral("对方停止呼入产生一个未接电话  ")); break;
    case 6:
        ChannelLog(c, QStringLiteral("拨号结束"));
        // Dialling has ended with the handset already lifted, so the line is released by the same
        // control call as in event 1.
        if (box.QNV_GetDevCtrl(c, 30) >= 1) {
            box.QNV_SetDevCtrl(c, 2, 0);
            ChannelLog(c, QStringLiteral("检测到电话机已摘着,自动软挂机，禁止带耳麦的设备进行3方通话"));
        }
        break;
    case 7: ChannelLog(c, QStringLiteral("播放文件结束")); break;
    case 8: ChannelLog(c, QStringLiteral("多文件连播结束")); break;
    case 15: ChannelLog(c, QStringLiteral("检测到DTMF按键:") + ev.data); break;
    case 16: ChannelLog(c, QStringLiteral("检测到对方摘机")); break;
    case 17:
        ChannelLog(c, QStringLiteral("检测到对方挂机"));
        HungUp(c);
        break;
    case 18: ChannelLog(c, QStringLiteral("检测到忙音信号/可能未通或者通话已结束")); break;
    case 19: ChannelLog(c, QStringLiteral("检测到拨号音")); break;
    case 20: ChannelLog(c, QStringLiteral("本地话机拨号:") + ev.data); break;
    case 21: ChannelLog(c, QStringLiteral("检测到回铃音")); break;
    case 24: ChannelLog(c, QStringLiteral("拍插簧完成")); break;
    case 25: ChannelLog(c, QStringLiteral("拒接完成")); break;
    case 26:
        ChannelLog(c, QStringLiteral("语音识别结果:") + ev.data);
        // Recognition is started again after each result, so that further speech is also reported.
        box.QNV_Speech(c, 2, 0, 0);
        AddLog(QStringLiteral("重新开始识别"));
        break;
    case kCallerDetailEvent: ChannelLog(c, ev.data); break;
    // The error code travels in the result, not in the data text.
    case 199: ShowDeviceError(ev.result); break;
    // Types without a case of their own are still logged with their number and result.
    default: ChannelLog(c, QStringLiteral("其它事件 id=%1 result=%2").arg(ev.type).arg(ev.result)); break;
    }
}
