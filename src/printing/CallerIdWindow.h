#pragma once
// The caller-ID box window: opens and closes the box, lists its channels,
// logs every event of the box and shows the number of an incoming call split
// by the local area code. A self-contained device test; it writes nothing.
#include <QString>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
struct PhoneEvent;

// Play and record handles of the box's channels (-1 when idle). Channels
// beyond the table are left unused.
struct PhoneChannel {
    int playHandle = -1;
    int recordHandle = -1;
};
inline constexpr int kPhoneChannels = 16;

// The number of an incoming call split by the local area code.
struct SplitNumber {
    QString local, full;
};
SplitNumber SplitByAreaCode(const QString &number, const QString &areaCode);
// The capability bits of a channel as text ("有喇叭/有来电显示/...").
QString CapabilityText(int bits);
// The log text of a device error code.
QString DeviceErrorText(quint32 code);

// "PhoneCall": the caller-ID box window.
class TPhoneCall : public TForm {
    Q_OBJECT
public:
    TPhoneCall();

    QString AreaCode;
    PhoneChannel PhoneChannelTable[kPhoneChannels];

    QGroupBox *settingsBox;                      // "使用来电识别 设置"
    QListWidget *eventLog;                       // events
    QListWidget *channelList;                    // channels
    QLineEdit *areaCodeEdit;                     // local area code
    QLabel *callerCaption;                       // "来电号码： "
    QLabel *callerNumber;                        // the incoming number
    QLabel *localNumber;                         // local number
    QLabel *fullNumber;                          // full number
    QLabel *direction;                           // direction
    QCheckBox *recordCheck;                      // "接通电话后开始录音"
    QCheckBox *echoCancelCheck, *autoGainCheck;  // "回音抵消", "自动增益" (no behaviour)
    QLabel *compressionCaption;                  // "文件压缩格式：" (disabled)
    QPushButton *setAreaCodeButton;              // "设置本地区号" (no behaviour)
    QPushButton *openDeviceButton;               // "打开电话来电识别设备"
    QPushButton *closeDeviceButton;              // "关闭电话来电识别设备"

    void openDeviceClicked();
    void closeDeviceClicked();
    void OpenPhoneDevice();
    QString DescribeCapabilities(int channel);
    void OnPhoneEvent(int channel);
    void ShowDeviceError(quint32 code);
    void StopRecording(int channelIndex);
    void AddLog(const QString &text);

protected:
    void customEvent(QEvent *e) override;

private:
    void ChannelLog(int channel, const QString &text) { AddLog(QStringLiteral("通道%1: %2").arg(channel + 1).arg(text)); }
    void HungUp(int channel);
private:
    // The parts of the constructor, in the order the widgets are made.
    void buildSettings();
    void buildCallerNumber();
    void buildLists();
};

inline constexpr LazyWindow<TPhoneCall> PhoneCall{};
