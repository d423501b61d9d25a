import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The "Profiles" tab of the Configure screen: the connected unit's users, and the edits only the
// administrator may make. Every change goes through the user-profile manager, which checks the
// administrator's password and sends it to the unit.
Item {
    id: page
    objectName: "UserProfileManagement"

    // The connection's user-profile manager (systemManager.userProfileManager).
    property QtObject manager: null
    // Failures are shown in the main window's message dialog.
    signal showMainDialog(string text)

    readonly property int nameLimit: manager ? manager.maxUserNameLength : 0
    readonly property int passwordLimit: manager ? manager.maxPasswordLength : 0
    readonly property int commentLimit: manager ? manager.maxProfileCommentLength : 0

    readonly property var profiles: manager ? manager.userProfiles : []
    readonly property QtObject currentUser: manager ? manager.currentUserProfile : null
    readonly property bool currentUserIsAdmin: currentUser !== null && currentUser.isAdmin
    property int selectedIndex: 0
    readonly property QtObject selectedProfile:
        selectedIndex >= 0 && selectedIndex < profiles.length ? profiles[selectedIndex] : null
    readonly property string selectedName: selectedProfile ? selectedProfile.userName : ""
    readonly property bool selectedIsAdmin: selectedProfile !== null && selectedProfile.isAdmin
    readonly property bool selectedIsActive: selectedProfile !== null && selectedProfile.isActive

    visible: currentUserIsAdmin
    implicitWidth: Theme.profilesPageWidth
    implicitHeight: Theme.profilesPageHeight

    Rectangle {
        anchors.fill: parent
        color: Theme.panelBackgroundColour
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.marginLarge

        Rectangle {
            Layout.preferredWidth: Theme.profileListWidth
            Layout.fillHeight: true
            color: Theme.panelColour
            border.color: Theme.panelBorderColour
            radius: Theme.radiusNormal

            ListView {
                id: profileList
                objectName: "profileList"
                anchors.fill: parent
                anchors.margins: Theme.marginSmall
                clip: true
                model: page.profiles
                currentIndex: page.selectedIndex
                ScrollBar.vertical: ScrollBar {}

                delegate: ItemDelegate {
                    width: ListView.view.width
                    height: Theme.rowHeight
                    highlighted: index === page.selectedIndex
                    background: Rectangle {
                        color: parent.highlighted ? Theme.panelHighlightColour : "transparent"
                        radius: 2
                    }
                    contentItem: Text {
                        text: modelData.isActive ? modelData.userName : modelData.userName + " (inactive)"
                        color: modelData.isActive ? Theme.textColour : Theme.errorTextColour
                        font.pixelSize: Theme.fontSizeEmphasis
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    onClicked: page.selectedIndex = index
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.spacingMedium

            RowLayout {
                Label {
                    text: "Selected User: "
                    color: Theme.panelLabelColour
                    font.pixelSize: Theme.fontSizeLarge
                }
                Label {
                    objectName: "selectedUserName"
                    text: page.selectedName
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeLarge
                    font.bold: true
                }
            }

            Label {
                text: "Comment"
                color: Theme.panelLabelColour
                font.pixelSize: Theme.fontSizeLarge
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.profileDetailsHeight
                color: Theme.panelColour
                border.color: Theme.panelBorderColour
                radius: Theme.radiusNormal
                Label {
                    objectName: "selectedComment"
                    anchors.fill: parent
                    anchors.margins: Theme.spacingNormal
                    text: page.selectedProfile ? page.selectedProfile.comment : ""
                    color: Theme.textColour
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
            }

            GridLayout {
                columns: 2
                columnSpacing: Theme.spacingMedium
                rowSpacing: Theme.spacingMedium

                Button {
                    objectName: "editCommentButton"
                    text: "Edit Comment"
                    enabled: page.currentUserIsAdmin && page.selectedProfile !== null
                    onClicked: commentDialog.openFor(page.selectedIndex)
                }
                Button {
                    objectName: "changePasswordButton"
                    text: "Change password"
                    enabled: page.currentUserIsAdmin && page.selectedProfile !== null
                    onClicked: passwordDialog.openFor(page.selectedIndex)
                }
                Button {
                    objectName: "changeNameButton"
                    text: "Change User Name"
                    visible: !page.selectedIsAdmin
                    enabled: page.currentUserIsAdmin && page.selectedProfile !== null
                    onClicked: nameDialog.openFor(page.selectedIndex)
                }
                Button {
                    objectName: "activateButton"
                    text: page.selectedIsActive ? "Deactivate user" : "Activate user"
                    visible: !page.selectedIsAdmin
                    enabled: page.currentUserIsAdmin && page.selectedProfile !== null
                    onClicked: activeDialog.openFor(page.selectedIndex)
                }
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }

    // A dialog about one profile, centred on the page.
    component ProfileDialog: OrvelDialog {
        property int userIndex: -1
        property string userName: ""
        modal: true
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        width: Math.min(Theme.profileDialogWidth, page.width)
    }

    ProfileDialog {
        id: passwordDialog
        objectName: "changePasswordDialog"
        title: "Change Password for User '" + userName + "'"

        function openFor(index) {
            userIndex = index
            userName = page.profiles[index].userName
            adminPasswordField.clear()
            newPasswordField.clear()
            confirmPasswordField.clear()
            open()
        }

        ColumnLayout {
            anchors.fill: parent
            Label { text: "Enter Admin Password:" }
            TextField {
                id: adminPasswordField
                objectName: "adminPasswordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                maximumLength: page.passwordLimit
            }
            Label { text: "Enter New Password:" }
            TextField {
                id: newPasswordField
                objectName: "newPasswordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                maximumLength: page.passwordLimit
            }
            Label { text: "Confirm New Password:" }
            TextField {
                id: confirmPasswordField
                objectName: "confirmPasswordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                maximumLength: page.passwordLimit
            }
            Label {
                objectName: "passwordsMustMatch"
                text: "Passwords must match"
                color: Theme.errorTextColour
                visible: newPasswordField.text !== confirmPasswordField.text
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "okButton"
                text: "OK"
                enabled: newPasswordField.text === confirmPasswordField.text
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }

        onAccepted: {
            if (!page.manager.changeUserPassword(userIndex, adminPasswordField.text, newPasswordField.text))
                page.showMainDialog("Failed to change password (admin password incorrect)")
            adminPasswordField.clear()
            newPasswordField.clear()
            confirmPasswordField.clear()
        }
        onRejected: {
            adminPasswordField.clear()
            newPasswordField.clear()
            confirmPasswordField.clear()
        }
    }

    ProfileDialog {
        id: nameDialog
        objectName: "changeNameDialog"
        title: "Change User Name for '" + userName + "'"

        readonly property bool nameIsBlank: newNameField.text.length === 0
        readonly property bool nameIsTaken:
            !nameIsBlank && page.manager !== null && !page.manager.verifyNewUserName(userIndex, newNameField.text)

        function openFor(index) {
            userIndex = index
            userName = page.profiles[index].userName
            newNameField.text = userName
            nameAdminPasswordField.clear()
            open()
        }

        ColumnLayout {
            anchors.fill: parent
            Label { text: "Enter new user name" }
            TextField {
                id: newNameField
                objectName: "newNameField"
                Layout.fillWidth: true
                maximumLength: page.nameLimit
            }
            Label { text: "Confirm Admin Password" }
            TextField {
                id: nameAdminPasswordField
                objectName: "nameAdminPasswordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                maximumLength: page.passwordLimit
            }
            Label {
                objectName: "nameProblem"
                text: nameDialog.nameIsBlank ? "User name cannot be blank" : "User name already in use"
                color: Theme.errorTextColour
                visible: nameDialog.nameIsBlank || nameDialog.nameIsTaken
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "okButton"
                text: "OK"
                enabled: !nameDialog.nameIsBlank && !nameDialog.nameIsTaken
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }

        onAccepted: {
            if (!page.manager.changeUserName(userIndex, nameAdminPasswordField.text, newNameField.text))
                page.showMainDialog("Failed to change user name (admin password incorrect)")
            nameAdminPasswordField.clear()
        }
        onRejected: nameAdminPasswordField.clear()
    }

    ProfileDialog {
        id: activeDialog
        objectName: "activeDialog"
        property bool activate: true
        title: (activate ? "Confirm Activate User '" : "Confirm Deactivate User '") + userName + "'"

        function openFor(index) {
            userIndex = index
            userName = page.profiles[index].userName
            activate = !page.profiles[index].isActive
            activeAdminPasswordField.clear()
            open()
        }

        ColumnLayout {
            anchors.fill: parent
            Label { text: "Enter Admin Password" }
            TextField {
                id: activeAdminPasswordField
                objectName: "activeAdminPasswordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                maximumLength: page.passwordLimit
            }
        }

        standardButtons: Dialog.Ok | Dialog.Cancel

        onAccepted: {
            if (!page.manager.setUserActive(userIndex, activeAdminPasswordField.text, activate))
                page.showMainDialog("Failed to " + (activate ? "activate" : "deactivate")
                                    + " user (Admin password incorrect)")
            activeAdminPasswordField.clear()
        }
        onRejected: activeAdminPasswordField.clear()
    }

    ProfileDialog {
        id: commentDialog
        objectName: "commentDialog"
        title: "Edit Comment for User '" + userName + "'"

        function openFor(index) {
            userIndex = index
            userName = page.profiles[index].userName
            commentArea.text = page.profiles[index].comment
            open()
        }

        // 154 characters fit without scrolling.
        contentItem: TextArea {
            id: commentArea
            objectName: "commentArea"
            implicitHeight: Theme.profileCommentHeight
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            persistentSelection: true
            // A keystroke or paste that would pass the limit is taken back out.
            onTextChanged: {
                if (length > page.commentLimit) {
                    var extra = length - page.commentLimit
                    var end = cursorPosition >= extra ? cursorPosition : length
                    remove(end - extra, end)
                }
            }

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: editMenu.popup()
            }
            Menu {
                id: editMenu
                MenuItem { text: "Cut"; enabled: commentArea.selectedText.length > 0; onTriggered: commentArea.cut() }
                MenuItem { text: "Copy"; enabled: commentArea.selectedText.length > 0; onTriggered: commentArea.copy() }
                MenuItem { text: "Paste"; enabled: commentArea.canPaste; onTriggered: commentArea.paste() }
                MenuItem { text: "Select All"; onTriggered: commentArea.selectAll() }
            }
        }

        standardButtons: Dialog.Ok | Dialog.Cancel

        onAccepted: page.manager.changeComment(userIndex, commentArea.text)
    }
}
