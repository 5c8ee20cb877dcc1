// Property maps of the Bluetooth service, as the BlueZ backend reads them: keys the backend knows
// and others, each with a value of any of the types the service uses.
#if TESSEL_HAVE_BLUEZ
 #include "bluetooth/BlueZProperties.h"
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
#if TESSEL_HAVE_BLUEZ
    static const char* const keys[] = { "Address", "Name", "RSSI", "Connected", "ServicesResolved", "UUIDs", "UUID",
                                        "Device", "Service", "Flags", "MTU", "Value", "Powered", "Discovering",
                                        "ManufacturerData", "ServiceData", "Other" };
    const std::string raw (reinterpret_cast<const char*> (data), size);
    BlueZ::addressFromMac (raw);
    BlueZ::readUuid (raw);

    BlueZ::Properties properties;
    std::size_t position = 0;

    auto text = [&] (std::size_t length)
    {
        std::string result;
        // D-Bus carries only valid UTF-8 in strings, so the bytes pick from characters that matter here.
        static const char alphabet[] = "0123456789abcdefABCDEFG:-/_ x";
        for (; length > 0 && position < size; --length)
            result += alphabet[data[position++] % (sizeof (alphabet) - 1)];
        return result;
    };

    while (position + 2 <= size)
    {
        const auto* key = keys[data[position++] % std::size (keys)];
        const auto type = data[position++] % 8;
        const auto length = position < size ? (std::size_t) (data[position++] % 24) : 0;
        auto value = text (length);

        switch (type)
        {
            case 0: properties[key] = sdbus::Variant (! value.empty() && value[0] != 0); break;
            case 1: properties[key] = sdbus::Variant ((std::int16_t) (value.size() * 7 - 100)); break;
            case 2: properties[key] = sdbus::Variant ((std::uint16_t) (value.size() * 13)); break;
            case 3: properties[key] = sdbus::Variant ((std::int32_t) value.size()); break;
            case 4: properties[key] = sdbus::Variant (value); break;
            case 5: properties[key] = sdbus::Variant (sdbus::ObjectPath ("/org/bluez/hci0/dev_" + std::to_string (value.size()))); break;
            case 6: properties[key] = sdbus::Variant (std::vector<std::string> { value, "fe59" }); break;
            default: properties[key] = sdbus::Variant (std::vector<std::uint8_t> (value.begin(), value.end())); break;
        }
    }

    BlueZ::ObjectUpdate update;
    for (const auto* interfaceName : { BlueZ::adapterInterface, BlueZ::deviceInterface, BlueZ::serviceInterface, BlueZ::characteristicInterface })
        BlueZ::addInterface (update, interfaceName, properties);

    if (update.device && update.device->address)
        BlueZ::addressFromMac (*update.device->address);

    // A change signal with the same properties, some of them invalidated.
    std::vector<std::string> invalidated;
    for (std::size_t i = 0; i < size && i < 4; ++i)
        invalidated.push_back (keys[data[i] % std::size (keys)]);
    BlueZ::changeOf ("/org/bluez/hci0/dev_1", BlueZ::deviceInterface, properties, invalidated);
#else
    (void) data;
    (void) size;
#endif
    return 0;
}
