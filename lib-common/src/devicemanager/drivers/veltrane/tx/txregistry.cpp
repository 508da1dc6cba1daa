/*
 * Builds the table that leads from a packet tag to a prototype object, once, on the first call,
 * and answers the same table afterwards. TxProtocol makes one handler per key and clones the
 * values to decode received items. Prototypes and map are static locals of one function, so code
 * that runs during static initialization can already call it, and the map can hold plain pointers
 * without owning anything. A packet class is found by its tag only when it has both a prototype
 * and an entry in the list.
 */
#include "devicemanager/drivers/veltrane/tx/txregistry.h"
#include "devicemanager/drivers/veltrane/tx/txsettingpackets.h"
#include "devicemanager/drivers/veltrane/tx/txstatuspackets.h"

#include <initializer_list>

namespace Veltrane {
namespace Tx {

// The reference stays valid between calls, so callers need no copy. A lookup with value() answers
// null for a tag that is not in the map, which is how TxProtocol::readItems() recognises an
// unknown item; keys() lists the tags in ascending order.
const QMap<unsigned short, const Common::IPacket *> &packetRegistry()
{
    // The prototypes come before the map because static locals are constructed in the order
    // control reaches them and destroyed in reverse: the map goes first, so its pointers never
    // outlive their objects. The language also makes a concurrent first call wait until each of
    // them is constructed.
    static const SetModePacket setMode;
    static const GetModePacket getMode;
    static const SetDataPolarityPacket setDataPolarity;
    static const GetDataPolarityPacket getDataPolarity;
    static const SetClockPolarityPacket setClockPolarity;
    static const GetClockPolarityPacket getClockPolarity;
    static const SetFrequencyPacket setFrequency;
    static const GetFrequencyPacket getFrequency;
    static const SetDiffEncodingPacket setDiffEncoding;
    static const GetDiffEncodingPacket getDiffEncoding;
    static const SetRandomizerPacket setRandomizer;
    static const GetRandomizerPacket getRandomizer;
    static const SetRfOutputPacket setRfOutput;
    static const GetRfOutputPacket getRfOutput;
    static const SetClockSourcePacket setClockSource;
    static const GetClockSourcePacket getClockSource;
    static const SetInternalClockPacket setInternalClock;
    static const GetInternalClockPacket getInternalClock;
    static const SetDataSourcePacket setDataSource;
    static const GetDataSourcePacket getDataSource;
    static const SetInternalDataPacket setInternalData;
    static const GetInternalDataPacket getInternalData;
    static const SetVariablePowerPacket setVariablePower;
    static const GetVariablePowerPacket getVariablePower;
    static const SetNewVariablePowerPacket setNewVariablePower;
    static const GetNewVariablePowerPacket getNewVariablePower;
    // The prototypes from here on are Get classes that have no Set class beside them in this
    // table.
    static const GetTemperaturePacket getTemperature;
    static const GetSerialNumberPacket getSerialNumber;
    static const GetAvailableModesPacket getAvailableModes;
    static const GetSoftwareVersionPacket getSoftwareVersion;
    static const GetFpgaVersionPacket getFpgaVersion;
    static const GetDiffEncodingAvailablePacket getDiffEncodingAvailable;
    static const GetAvailableBandsPacket getAvailableBands;
    static const GetNewVariablePowerAvailablePacket getNewVariablePowerAvailable;
    static const GetPowerStatusPacket getPowerStatus;
    static const GetVariablePowerAvailablePacket getVariablePowerAvailable;

    // The lambda is called on the spot, so the map can be filled in a loop and still be const
    // afterwards. The prototypes need no capture because they have static storage.
    static const QMap<unsigned short, const Common::IPacket *> registry = [] {
        QMap<unsigned short, const Common::IPacket *> map;
        // The element type is spelled out because the addresses are of different classes and share
        // only the base IPacket. The key is taken from the prototype's own type(), so the list
        // holds no tag numbers that could disagree with the classes. insert() replaces an existing
        // entry: if two classes had the same tag, the later one in the list would win and the map
        // would be one entry shorter.
        for (const Common::IPacket *prototype :
             std::initializer_list<const Common::IPacket *>{&setMode,
                                                            &getMode,
                                                            &setDataPolarity,
                                                            &getDataPolarity,
                                                            &setClockPolarity,
                                                            &getClockPolarity,
                                                            &setFrequency,
                                                            &getFrequency,
                                                            &setDiffEncoding,
                                                            &getDiffEncoding,
                                                            &setRandomizer,
                                                            &getRandomizer,
                                                            &setRfOutput,
                                                            &getRfOutput,
                                                            &setClockSource,
                                                            &getClockSource,
                                                            &setInternalClock,
                                                            &getInternalClock,
                                                            &setDataSource,
                                                            &getDataSource,
                                                            &setInternalData,
                                                            &getInternalData,
                                                            &setVariablePower,
                                                            &getVariablePower,
                                                            &setNewVariablePower,
                                                            &getNewVariablePower,
                                                            &getTemperature,
                                                            &getSerialNumber,
                                                            &getAvailableModes,
                                                            &getSoftwareVersion,
                                                            &getFpgaVersion,
                                                            &getDiffEncodingAvailable,
                                                            &getAvailableBands,
                                                            &getNewVariablePowerAvailable,
                                                            &getPowerStatus,
                                                            &getVariablePowerAvailable})
            map.insert(static_cast<unsigned short>(prototype->type()), prototype);
        return map;
    }();
    return registry;
}

} // namespace Tx
} // namespace Veltrane
