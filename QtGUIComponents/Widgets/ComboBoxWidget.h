#pragma once

#include <QtWidgets/QComboBox>

/// A combo box that reports when the user opens and closes its list, so that a driver can attach
/// it to an external controller while the list is open, and that records whether it is attached.
/// GUI thread.
class cComboBoxWidget : public QComboBox
{
    Q_OBJECT

public:
    explicit cComboBoxWidget(QWidget* parent = nullptr);
    ~cComboBoxWidget() override;

    /// The list opens, then UserControl(true).
    void showPopup() override;
    /// The list closes, then UserControl(false).
    void hidePopup() override;

    /// Only recorded: the combo draws nothing of its own for it; its driver reads it.
    bool IsConnectedToExternalControl() const { return mConnectedToExternalControl; }

public slots:
    void ConnectedToExternalControl();
    void DisconnectedFromExternalControl();

signals:
    void UserControl(bool Value);

private:
    bool mConnectedToExternalControl = false;
};
