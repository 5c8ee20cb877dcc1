#include "app/InstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock::InstanceLock (const juce::File& lockFile)
    : file (lockFile)
{
    file.getParentDirectory().createDirectory();
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (descriptor < 0)
    {
        problem = juce::String ("cannot open ") + file.getFullPathName() + ": " + juce::String (std::strerror (errno));
        return;
    }

    // flock belongs to the open file description: a second open of the same file, in this process or
    // another, is refused while this one holds it.
    int result;

    do
        result = ::flock (descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    if (result == 0)
        return;

    heldByAnother = (errno == EWOULDBLOCK);

    if (! heldByAnother)
        problem = juce::String ("cannot lock ") + file.getFullPathName() + ": " + juce::String (std::strerror (errno));

    ::close (descriptor);
    descriptor = -1;
}

InstanceLock::~InstanceLock()
{
    // Closing the last descriptor of the open file releases the lock. The file stays: removing it
    // would let a start that opened it just before lock a file that is no longer the one in the folder.
    if (descriptor >= 0)
        ::close (descriptor);
}

juce::File InstanceLock::besideSettingsFile (const juce::File& settingsFile)
{
    return settingsFile.withFileExtension (".lock");
}
