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

class TPhoneCall : public TForm {
    Q_OBJECT
public:
    TPhoneCall();

    QString AreaCode;
    PhoneChannel PhoneChannelTable[kPhoneChannels];

    QGroupBox *GroupBox1;        // "使用来电识别 设置"
    QListWidget *ListBox1;       // events
    QListWidget *ListBox2;       // channels
    QLineEdit *Edit1;            // local area code
    QLabel *Label1;              // "来电号码： "
    QLabel *Label2;              // the incoming number
    QLabel *Label3;              // local number
    QLabel *Label4;              // full number
    QLabel *Label5;              // direction
    QCheckBox *CheckBox1;        // "接通电话后开始录音"
    QCheckBox *CheckBox2, *CheckBox3;  // "回音抵消", "自动增益" (no behaviour)
    QLabel *Label6;              // "文件压缩格式：" (disabled)
    QPushButton *Button1;        // "设置本地区号" (no behaviour)
    QPushButton *BitBtn7;        // "打开电话来电识别设备"
    QPushButton *BitBtn1;        // "关闭电话来电识别设备"

    void BitBtn7Click();
    void BitBtn1Click();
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
};

inline constexpr LazyWindow<TPhoneCall> PhoneCall{};
