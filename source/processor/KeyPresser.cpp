#include "processor/KeyPresser.h"

#include "keyboard/KeySimulator.h"

namespace
{
class DesktopKeyPresser final : public KeyPresser
{
public:
    void simulateKeyPress (const juce::KeyPress& key, bool keyDown) override
    {
        keyboard::simulateKeyPress (key, keyDown, 0);
    }
};
} // namespace

std::unique_ptr<KeyPresser> KeyPresser::createForDesktop()
{
    return std::make_unique<DesktopKeyPresser>();
}
