#include "LogCapture.h"

namespace tessel::test
{
LogCapture::LogCapture()
    : file (juce::File::createTempFile ("tessel-log.txt"))
    , logger (std::make_unique<juce::FileLogger> (file, "test log"))
    , previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (logger.get());
}

LogCapture::~LogCapture()
{
    juce::Logger::setCurrentLogger (previous);
    logger.reset();
    file.deleteFile();
}

juce::String LogCapture::getText() const
{
    return file.loadFileAsString();
}
} // namespace tessel::test
