pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// Where the admin works after logging in: the rail, the member search and the selected member,
// with the versions along the bottom. Everything shown comes from the controllers; the route's
// own controllers come in as properties, the process-wide ones are singletons.
Page {
    id: screen
    objectName: "homeScreen"
    // What a screen reader names the page (the screen has no title bar of its own).
    title: "الرئيسية"

    required property MemberSearchController search
    required property HomeController home
    required property VersionCheckController version
    required property MemberDetailController detail
    // The members chosen for a batch print.
    required property PrintListController printList
    // "Admin" when the login brought no admin record.
    required property string adminName
    // The desk's card reader and its ports: null when no reader port has been chosen yet.
    required property SerialPortController reader
    required property SerialPortListModel readerPorts

    // What the status bar and, when shown, the update badge cover at the bottom of the columns.
    readonly property real coveredBottom: statusBar.height + (badge.visible ? badge.height + 16 : 0)

    RowLayout {
        anchors.fill: parent
        spacing: 0

        NavigationRail {
            objectName: "navigationRail"
            Layout.fillHeight: true
            userName: screen.adminName
            selectedIndex: screen.home.selectedIndex
            bottomInset: screen.coveredBottom
            showPrintList: CardController.canPrintCard
            printListCount: screen.printList.count
            onDestinationChosen: index => screen.home.chooseDestination(index)
            onLogoutRequested: AuthController.logoutAsync()
        }

        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: Theme.divider }

        MemberSearchPane {
            id: searchPane
            objectName: "searchPane"
            Layout.preferredWidth: 350
            Layout.fillHeight: true
            focus: true
            search: screen.search
            printList: CardController.canPrintCard ? screen.printList : null
            reader: screen.reader
            readerPorts: screen.readerPorts
            bottomInset: screen.coveredBottom
        }

        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: Theme.divider }

        Item {
            objectName: "detailArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Label {
                objectName: "detailHint"
                anchors.centerIn: parent
                visible: !screen.search.hasSelectedMember
                text: "اختر عضواً لعرض التفاصيل"
                color: Theme.hint
                font.pixelSize: 16
            }

            // A new detail screen for every other member, so nothing of the one before stays;
            // the same member again keeps the screen as it is. (A Repeater, not a Loader: Qt 6.4's
            // Loader cannot make a component bound to this file's ids.)
            Repeater {
                id: detailScreens
                objectName: "memberDetailScreens"
                model: 0

                MemberDetailScreen {
                    anchors.fill: parent
                    detail: screen.detail
                    bottomInset: screen.coveredBottom
                }
            }

            Connections {
                target: screen.detail
                function onMemberReplaced() {
                    detailScreens.model = 0
                    detailScreens.model = 1
                }
            }
        }
    }

    // A card presented while this page is shown and no dialog holds the keyboard is a search. One
    // presented while a dialog is open belongs to that dialog (the add-card dialog reads it).
    Connections {
        target: screen.reader
        enabled: screen.reader !== null
        function onCardRead(number) {
            if (screen.StackView.status !== StackView.Active || screen.dialogHoldsTheKeyboard())
                return
            // The search has taken it: an add-card dialog opened later starts without it.
            screen.reader.clearCardNumber()
            searchPane.presentCard(number)
        }
    }

    function dialogHoldsTheKeyboard() {
        const overlay = screen.Overlay.overlay
        for (let item = screen.Window.activeFocusItem; item; item = item.parent) {
            if (item === overlay)
                return true
        }
        return false
    }

    StatusBar {
        id: statusBar
        objectName: "statusBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        latestVersion: screen.version.latestVersion
        currentVersion: screen.version.currentVersion
    }

    UpdateBadge {
        id: badge
        objectName: "updateBadge"
        // The bottom right corner, whatever the reading direction.
        LayoutMirroring.enabled: false
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: statusBar.top
        anchors.bottomMargin: 8
        visible: screen.version.hasUpdate
        version: screen.version.latestVersion
        onClicked: updateDialog.open()
    }

    UpdateDialog {
        id: updateDialog
        controller: screen.version
    }
}
