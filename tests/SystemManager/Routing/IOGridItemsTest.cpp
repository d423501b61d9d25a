// The matrix pages' headers and cells: labels, colours and presence of a header, and the state
// and signal order of a cell switched on and off.
#include "SystemManager/Routing/IOGridItems.h"
#include "SystemManager/Core/ChannelStatus.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

/// A unit whose port-B inputs and a chosen output are absent.
class cPresenceUnit : public vntest::cStubConnectedUnit
{
public:
    // The two counts answer for a 16-input, 8-zone unit, and the null channel backends below leave
    // a header no channel object to ask, so what these tests see comes from the constructor and
    // the setters.
    int unitNumberOfInputs() const override { return 16; }
    int numberOfZones() const override { return 8; }
    QObject* inputChannelBackend(int) const override { return nullptr; }
    QObject* zoneChannelBackend(int) const override { return nullptr; }
    // An output is present unless a test has put its pair into mAbsentOutputs. The set is read on
    // each call, so a pair inserted halfway through a test counts from the next question on.
    bool OutputChannelPresent(int patchType, int channel) const override
    {
        return mAbsentOutputs.count({patchType, channel}) == 0;
    }
    // The type alone decides and the channel is ignored: AUDIO_SOURCE_IO_PORT_INPUT is absent on
    // whatever channel, while AUDIO_SOURCE_TETHER_INPUT 4 is present.
    bool AudioSourcePresent(const sAudioSource& source) const override
    {
        return source.mSourceType != AUDIO_SOURCE_IO_PORT_INPUT;
    }
    // Null until a test fills mStatus; a test that wants headers to hear presence signals does so
    // before it makes them.
    cChannelStatus* ChannelStatus() const override { return mStatus.get(); }
    // Pairs of patch type and channel, in the order OutputChannelPresent looks them up.
    std::set<std::pair<int, int>> mAbsentOutputs;
    std::unique_ptr<cChannelStatus> mStatus;
};

// Builds the same case as a top and a left header, so the rules for label and colour are shown to
// be the same on both axes.
TEST(IOGridAxisItem, LabelNameAndColourFromConstruction)
{
    struct sCase
    {
        int index;
        QString label;
        bool hasColour;
        QColor colour;
        QString expectedLabel;
        QColor expectedColour;
    };
    // An empty label falls back to the index counted from one, so index 4 reads "5"; a given label
    // is kept whatever the index, as with 31 and "Lobby". Without hasColour the colour passed is
    // dropped: the second case hands in red and expects an invalid colour.
    const sCase cases[] = {
        {4, QString(), true, QColor(Qt::red), QStringLiteral("5"), QColor(Qt::red)},
        {0, QString(), false, QColor(Qt::red), QStringLiteral("1"), QColor()},
        {4, QStringLiteral("1/2: Vox"), false, QColor(), QStringLiteral("1/2: Vox"), QColor()},
        {31, QStringLiteral("Lobby"), true, QColor(1, 2, 3), QStringLiteral("Lobby"), QColor(1, 2, 3)},
    };
    // Declared before the headers, which live on the stack: they are destroyed first and leave
    // their parent's child list, so the parent does not try to delete them.
    QObject parent;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.expectedLabel.toStdString());
        cIOGridTopAxisItemBackend top(&parent, nullptr, c.index, c.label, QStringLiteral("Name"), c.hasColour,
                                      c.colour);
        cIOGridLeftAxisItemBackend left(&parent, nullptr, c.index, c.label, QStringLiteral("Name"), c.hasColour,
                                        c.colour, QStringLiteral("extra"));
        // The casts give both headers the base type, which the braced list needs to deduce one
        // element type.
        for (const cIOGridAxisItemBackend* item :
             {static_cast<cIOGridAxisItemBackend*>(&top), static_cast<cIOGridAxisItemBackend*>(&left)}) {
            EXPECT_EQ(item->label(), c.expectedLabel);
            EXPECT_EQ(item->name(), QStringLiteral("Name"));
            EXPECT_EQ(item->index(), c.index);
            EXPECT_EQ(item->hasColour(), c.hasColour);
            EXPECT_EQ(item->colour().isValid(), c.expectedColour.isValid());
            if (c.expectedColour.isValid()) {
                EXPECT_EQ(item->colour(), c.expectedColour);
            }
            // Fresh: no source and no patch destination.
            EXPECT_EQ(item->audioSourceType(), int(AUDIO_SOURCE_NONE));
            EXPECT_EQ(item->audioSourceChannel(), 0);
            EXPECT_EQ(item->patchType(), cIOGridAxisItemBackend::kNoPatchType);
            EXPECT_EQ(item->patchChannel(), -1);
            EXPECT_TRUE(item->available());
        }
        EXPECT_EQ(left.extraText(), QStringLiteral("extra"));
    }
}

// Takes a single header through the steps in turn, so each step starts from what the one before
// left behind.
TEST(IOGridAxisItem, AvailableFollowsTheUnitsPresenceAnswers)
{
    cPresenceUnit unit;
    unit.mAbsentOutputs.insert({4, 3});
    QObject parent;
    cIOGridLeftAxisItemBackend item(&parent, &unit, 0, QString(), QString(), false, QColor(), QString());
    int audioConfigSignals = 0;
    int availableSignals = 0;
    QObject::connect(&item, &cIOGridAxisItemBackend::audioConfigChanged, [&] { ++audioConfigSignals; });
    QObject::connect(&item, &cIOGridAxisItemBackend::availableChanged, [&] { ++availableSignals; });

    struct sStep
    {
        const char* what;
        bool source; // a source, else a patch destination
        int type;
        int number;
        bool available;
    };
    const sStep steps[] = {
        {"present local output", false, 4, 2, true},
        {"absent local output", false, 4, 3, false},
        {"no destination", false, 9, -1, true},
        {"port-B input (absent)", true, AUDIO_SOURCE_IO_PORT_INPUT, 1, false},
        {"a source wins over an absent destination", true, AUDIO_SOURCE_LOCAL_INPUT, 0, true},
    };
    // Counts setter calls, because each call is expected to emit both signals once even when the
    // answer stays the same. A destination step makes two calls and a source step one, so the
    // count runs 2, 4, 6, 7, 8 over the five steps.
    int expectedSignals = 0;
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.source) {
            item.SetAudioSource(sAudioSource{eAudioSourceType(step.type), UWORD(step.number)});
            EXPECT_EQ(item.audioSourceType(), step.type);
            EXPECT_EQ(item.audioSourceChannel(), step.number);
        } else {
            // A source takes precedence over a patch destination, so it has to be cleared before
            // the destination can decide. The clearing signals too, even on the fresh header,
            // hence the extra increment.
            item.SetAudioSource(kNoAudioSource);
            ++expectedSignals;
            if (step.type == 9)
                item.SetPatchInfo(9, -1);
            else
                item.SetPatchInfo(step.type, step.number);
            EXPECT_EQ(item.patchType(), step.type);
            EXPECT_EQ(item.patchChannel(), step.number);
        }
        ++expectedSignals;
        EXPECT_EQ(item.available(), step.available);
        EXPECT_EQ(audioConfigSignals, expectedSignals);
        EXPECT_EQ(availableSignals, expectedSignals);
    }
    // The last step kept an absent destination behind its source.
    unit.mAbsentOutputs.insert({4, 2});
    // The header still holds AUDIO_SOURCE_LOCAL_INPUT from the last step, so pointing it at output
    // (4, 2), now absent, leaves the answer true.
    item.SetPatchInfo(4, 2);
    EXPECT_TRUE(item.available());
}

// A header follows the presence signal of what it stands for, the source presences for a
// source, the output presences for a patch destination, neither without one; a signal of the
// other kind tells it nothing (a grid has hundreds of headers).
TEST(IOGridAxisItem, AvailableFollowsThePresenceSignals)
{
    cPresenceUnit unit;
    // Made before the headers, so that ChannelStatus() is not null when they are constructed and
    // given their source or destination.
    unit.mStatus = std::make_unique<cChannelStatus>();
    QObject parent;
    cIOGridTopAxisItemBackend source(&parent, &unit, 0, QString(), QString(), false, QColor());
    cIOGridTopAxisItemBackend output(&parent, &unit, 1, QString(), QString(), false, QColor());
    cIOGridTopAxisItemBackend none(&parent, &unit, 2, QString(), QString(), false, QColor());
    // Has the same source as the first header but no unit, and so no status object whose signals
    // it could follow.
    cIOGridTopAxisItemBackend unfollowed(&parent, nullptr, 3, QString(), QString(), false, QColor());
    source.SetAudioSource({AUDIO_SOURCE_TETHER_INPUT, 4});
    output.SetPatchInfo(4, 5);
    unfollowed.SetAudioSource({AUDIO_SOURCE_TETHER_INPUT, 4});
    // Filled after the setters have run, so their own signals are not counted. A header gets an
    // entry when it is first heard, so comparing the whole map also proves that the others stayed
    // silent.
    std::map<const cIOGridAxisItemBackend*, int> heard;
    for (cIOGridAxisItemBackend* item : {&source, &output, &none, &unfollowed})
        QObject::connect(item, &cIOGridAxisItemBackend::availableChanged, [&heard, item] { ++heard[item]; });

    EXPECT_TRUE(output.available());
    // Changing the set tells nobody; the header is notified by the signal emitted by hand on the
    // next line.
    unit.mAbsentOutputs.insert({4, 5});
    emit unit.mStatus->outputChannelPresencesChanged();
    EXPECT_EQ(heard, (std::map<const cIOGridAxisItemBackend*, int>{{&output, 1}}));
    EXPECT_FALSE(output.available());
    emit unit.mStatus->audioSourcePresencesChanged();
    EXPECT_EQ(heard, (std::map<const cIOGridAxisItemBackend*, int>{{&output, 1}, {&source, 1}}));
    // Neither of these two signals is about presence, so the counts must stay as they were.
    emit unit.mStatus->audioSourceInputTypesChanged();
    emit unit.mStatus->combinedStatusChanged();
    EXPECT_EQ(heard, (std::map<const cIOGridAxisItemBackend*, int>{{&output, 1}, {&source, 1}}));
}

TEST(IOGridAxisItem, ParentDeletesItsHeaders)
{
    auto parent = std::make_unique<QObject>();
    // On the heap, unlike the headers of the other tests, because here the parent is to delete it.
    // The QPointer turns null when the object is destroyed, which makes the deletion visible
    // without touching freed memory.
    QPointer<cIOGridTopAxisItemBackend> item =
        new cIOGridTopAxisItemBackend(parent.get(), nullptr, 1, QString(), QString(), false, QColor());
    parent.reset();
    EXPECT_TRUE(item.isNull());
}

/// Records each signal of a cell by name, in order.
void Record(cIOGridCellBackend& cell, QStringList& log)
{
    // The lambdas hold the log by reference and the connections last as long as the cell unless
    // cut, so a log that goes out of scope earlier must be disconnected first.
    QObject::connect(&cell, &cIOGridCellBackend::activeChanged, [&] { log << "active"; });
    QObject::connect(&cell, &cIOGridCellBackend::displayedChanged, [&] { log << "displayed"; });
    QObject::connect(&cell, &cIOGridCellBackend::rowChanged, [&] { log << "row"; });
    QObject::connect(&cell, &cIOGridCellBackend::columnChanged, [&] { log << "column"; });
    QObject::connect(&cell, &cIOGridCellBackend::textChanged, [&] { log << "text"; });
    QObject::connect(&cell, &cIOGridCellBackend::colourChanged, [&] { log << "colour"; });
    QObject::connect(&cell, &cIOGridCellBackend::textColourChanged, [&] { log << "textColour"; });
}

// The two colours swap roles: a cell that is on is grey with black text, one that is off is black
// with grey text.
const QColor kGrey(0xDD, 0xDD, 0xDD);
const QColor kBlack(0, 0, 0);

TEST(IOGridCell, NewCellIsOffBlackWithGreyText)
{
    QObject parent;
    cIOGridCellBackend cell(&parent);
    EXPECT_FALSE(cell.active());
    EXPECT_FALSE(cell.displayed());
    EXPECT_EQ(cell.row(), 0);
    EXPECT_EQ(cell.column(), 0);
    EXPECT_TRUE(cell.text().isEmpty());
    EXPECT_EQ(cell.colour(), kBlack);
    EXPECT_EQ(cell.colour().alpha(), 255);
    EXPECT_EQ(cell.textColour(), kGrey);
    EXPECT_EQ(cell.muteSwitchDriver(), nullptr);
    EXPECT_EQ(cell.faderDriver(), nullptr);
}

// The steps share one cell, so the second is "on while on" and the fourth "off while off".
TEST(IOGridCell, SetValueStatesAndSignalOrder)
{
    struct sStep
    {
        bool on;
        int row, column;
        QStringList signalOrder;
        bool active, displayed;
        QColor colour, textColour;
        // Kept apart from the row and column passed in, since switching off does not take them
        // over.
        int expectRow, expectColumn;
    };
    // Switching on announces the display last, after the colours and the place. Switching off
    // ignores the place: 0, 0 and then 1, 1 leave the cell at 4, 8. Going from on to off signals
    // active twice, before and after the colours; off while off still signals active and
    // displayed, but no colours.
    const sStep steps[] = {
        {true, 3, 7, {"active", "colour", "textColour", "row", "column", "displayed"}, true, true, kGrey, kBlack, 3, 7},
        // On again: no state change, but the place and display are re-announced.
        {true, 4, 8, {"row", "column", "displayed"}, true, true, kGrey, kBlack, 4, 8},
        {false, 0, 0, {"active", "colour", "textColour", "active", "displayed"}, false, false, kBlack, kGrey, 4, 8},
        {false, 1, 1, {"active", "displayed"}, false, false, kBlack, kGrey, 4, 8},
    };
    QObject parent;
    cIOGridCellBackend cell(&parent);
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.signalOrder.join(',').toStdString());
        QStringList log;
        Record(cell, log);
        cell.SetValue(step.on, step.row, step.column);
        // Each step records into its own log. Without this cut the next step would also write
        // through the earlier connections, into a list that no longer exists.
        QObject::disconnect(&cell, nullptr, nullptr, nullptr);
        EXPECT_EQ(log, step.signalOrder);
        EXPECT_EQ(cell.active(), step.active);
        EXPECT_EQ(cell.displayed(), step.displayed);
        EXPECT_EQ(cell.colour(), step.colour);
        EXPECT_EQ(cell.textColour(), step.textColour);
        EXPECT_EQ(cell.row(), step.expectRow);
        EXPECT_EQ(cell.column(), step.expectColumn);
    }
}

// Activate and Deactivate change the state without a place. Unlike SetValue(false), which returns
// the cell to black with grey text, Deactivate leaves the colours of the on state.
TEST(IOGridCell, ActivateAndDeactivateKeepColoursOnDeactivate)
{
    QObject parent;
    cIOGridCellBackend cell(&parent);
    QStringList log;
    Record(cell, log);
    cell.Activate();
    EXPECT_EQ(log, (QStringList{"active", "colour", "textColour"}));
    EXPECT_TRUE(cell.active());
    EXPECT_EQ(cell.colour(), kGrey);
    log.clear();
    cell.Activate(); // already on: nothing
    EXPECT_TRUE(log.isEmpty());
    // Activate does not display the cell, so it is displayed here to give Deactivate something to
    // take back; the log is cleared afterwards to leave out this call's own signals.
    cell.SetDisplayed(true);
    log.clear();
    cell.Deactivate();
    EXPECT_EQ(log, (QStringList{"active", "displayed"}));
    EXPECT_FALSE(cell.active());
    EXPECT_FALSE(cell.displayed());
    EXPECT_EQ(cell.colour(), kGrey); // colours stay as they were
    EXPECT_EQ(cell.textColour(), kBlack);
}

TEST(IOGridCell, TextAndPositionSignalOnlyOnChange)
{
    QObject parent;
    cIOGridCellBackend cell(&parent);
    QStringList log;
    Record(cell, log);
    // The return value tells whether the text changed: true for the first "4", false for the
    // repeat, which also emits nothing.
    EXPECT_TRUE(cell.SetText(QStringLiteral("4")));
    EXPECT_FALSE(cell.SetText(QStringLiteral("4")));
    // A new cell is at 0, 0, so moving to 0, 2 signals the column alone, and repeating the move
    // signals nothing.
    cell.SetPosition(0, 2);
    cell.SetPosition(0, 2);
    EXPECT_EQ(log, (QStringList{"text", "column"}));
    EXPECT_EQ(cell.text(), QStringLiteral("4"));
    EXPECT_EQ(cell.column(), 2);
}

} // namespace
