/*
 * Tests a panel that shows one channel's tracking error twice, as numbers in two read-outs and on
 * a meter. The fixture builds the panel on the client's state; the tests feed status messages into
 * that state and compare what the panel then shows. A helper fills one channel of such a status,
 * and another folds both read-outs and their colour into one string, so a single comparison covers
 * numbers and validity together. Statuses build on those fed before, so the order of feeds within
 * a test matters.
 */
#include "support/clienttest.h"
#include "statusfixture.h"

#include "state/appsettings.h"
#include "ui/trackerrorpanel.h"
#include "widgets/dialreadout.h"
#include "widgets/trackerror.h"

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

class TrackErrorPanelTest : public ClientTest
{
protected:
    DialReadout *readout(const char *label) const
    {
        for (DialReadout *r : panel.findChildren<DialReadout *>()) {
            if (r->label() == QLatin1String(label))
                return r;
        }
        ADD_FAILURE() << "no read-out " << label;
        return nullptr;
    }

    // "az el" as the read-outs show them, with the colour of their values.
    std::string shown() const
    {
        const DialReadout *az = readout("Azimuth");
        const DialReadout *el = readout("Elevation");
        // The colour is named only when both values share it; one white and one red, or some other
        // colour, gives "mixed", which matches no expectation below.
        return az->value().toStdString() + " " + el->value().toStdString() +
               (az->valueColor() == QColor(Qt::white) && el->valueColor() == QColor(Qt::white) ? " white"
                : az->valueColor() == QColor(255, 0, 0) && el->valueColor() == QColor(255, 0, 0) ? " red"
                                                                                                 : " mixed");
    }

    static void setChannel(StatusProto::Status &s, int index, bool strobes, double az, double el,
                           double beamwidth = 3)
    {
        // mutable_channels() does not lengthen the list, so the status must already hold an entry
        // at this index.
        auto *channel = s.mutable_track()->mutable_channels(index);
        channel->set_strobesvalid(strobes);
        channel->mutable_error()->set_az(az);
        channel->mutable_error()->set_el(el);
        channel->set_beamwidth(beamwidth);
    }

    TrackErrorPanel panel{appData};
};

} // namespace

TEST_F(TrackErrorPanelTest, ReadoutsShowValidStrobesOnly)
{
    EXPECT_EQ(shown(), "--.-- --.-- red");
    feedStatus(appData, [](StatusProto::Status &s) { setChannel(s, 0, false, 0.5, -0.25); }, 4);
    // The meter moves, the numbers do not.
    EXPECT_EQ(panel.meter()->azError(), 0.5);
    EXPECT_EQ(panel.meter()->elError(), -0.25);
    EXPECT_FALSE(panel.meter()->isActive());
    EXPECT_EQ(shown(), "--.-- --.-- red");

    // Valid strobes turn the values white; the numbers follow the next error.
    panel.onStrobesActiveChanged(0, true);
    // The strobe signal changes the colour by itself: the dashes stay until an error arrives, here
    // 1.234 and -0.257, which read 1.23 and -0.26.
    EXPECT_EQ(shown(), "--.-- --.-- white");
    EXPECT_TRUE(panel.meter()->isActive());
    feedStatus(appData, [](StatusProto::Status &s) { setChannel(s, 0, true, 1.234, -0.257); });
    EXPECT_EQ(shown(), "1.23 -0.26 white");

    // Another channel's error changes nothing.
    feedStatus(appData, [](StatusProto::Status &s) { setChannel(s, 2, true, 9, 9, 12); });
    EXPECT_EQ(shown(), "1.23 -0.26 white");
    EXPECT_EQ(panel.meter()->azError(), 1.234);
    EXPECT_EQ(panel.meter()->beamwidth(), 3);

    feedStatus(appData, [](StatusProto::Status &s) { setChannel(s, 0, false, 1, 1); });
    EXPECT_EQ(shown(), "--.-- --.-- red");
}

TEST_F(TrackErrorPanelTest, ErrorsThatRoundToZeroReadWithoutASign)
{
    feedStatus(appData, [](StatusProto::Status &s) { setChannel(s, 0, true, 0.5, 0.5); }, 1);
    struct Case
    {
        double az, el;
        const char *shown;
    };
    // Two decimals are shown: -0.0049 rounds to zero and must lose its minus, while -0.005001 lies
    // just past half a hundredth and reads -0.01.
    const Case cases[] = {
        {-0.004, -0.0049, "0.00 0.00 white"},
        {-0.0, 0.004, "0.00 0.00 white"},
        {-0.005001, -0.0151, "-0.01 -0.02 white"},
    };
    for (const Case &c : cases) {
        feedStatus(appData, [&](StatusProto::Status &s) { setChannel(s, 0, true, c.az, c.el); });
        EXPECT_EQ(shown(), c.shown) << c.az << " " << c.el;
    }
}

TEST_F(TrackErrorPanelTest, FollowsTheActiveChannel)
{
    feedStatus(appData, [](StatusProto::Status &s) {
        setChannel(s, 0, true, 0.1, 0.1, 3);
        setChannel(s, 2, true, 2.5, -1.5, 8);
    }, 3);
    // This feed changes just the active channel, so the beamwidth 8 and the errors 2.5 and -1.5
    // have to come from what was fed for channel 2 before.
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_track()->set_activechannel(2); });
    EXPECT_EQ(panel.channel(), 2);
    EXPECT_EQ(panel.meter()->beamwidth(), 8);
    EXPECT_EQ(shown(), "2.50 -1.50 white");

    // A channel beyond the list keeps the shown one.
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_track()->set_activechannel(7); });
    EXPECT_EQ(panel.channel(), 2);

    // A new channel list: the shown channel is read again from it.
    feedStatus(appData, [](StatusProto::Status &s) { setChannel(s, 2, false, 4, 4, 5); }, 10);
    EXPECT_EQ(panel.channel(), 2);
    EXPECT_EQ(panel.meter()->beamwidth(), 5);
    EXPECT_EQ(panel.meter()->azError(), 4);
    EXPECT_EQ(shown(), "--.-- --.-- red");
}

TEST_F(TrackErrorPanelTest, FortyFiveDegreeAxisFollowsTheSetting)
{
    const bool initial = appData->settings()->errorMeterShow45Axis();
    EXPECT_EQ(panel.meter()->show45DegreeAxis(), initial);
    appData->settings()->setErrorMeterShow45Axis(!initial);
    EXPECT_EQ(panel.meter()->show45DegreeAxis(), !initial);
    // The first panel follows the change while it exists; a panel built afterwards has to take the
    // setting up at construction.
    TrackErrorPanel later(appData);
    EXPECT_EQ(later.meter()->show45DegreeAxis(), !initial);
}
