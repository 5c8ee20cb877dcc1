// The whole road from ring to sound, as a new user takes it on a desktop with JACK running: Tessel
// started with two simulated rings, a key of the computer keyboard held in its main window, and what
// reaches JACK recorded. "Glass Lead" (the first preset of the default bank) gives ring A two tilts, on
// the synthesizer's timbre and filter cutoff; the simulated rings tilt on a slow wave, so the held
// note's spectrum sweeps up and down while it sounds.

#include "PrivateServers.h"
#include "XDisplay.h"

#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

namespace
{
using namespace desktop_test;

/** Level and spectral centroid of successive windows of a recording. */
struct Window
{
    double seconds, rms, centroidHz;
};

std::vector<Window> analyse (const std::vector<float>& samples, double sampleRate)
{
    constexpr int order = 11;
    constexpr int size = 1 << order;
    const auto hop = (int) (sampleRate * 0.05);
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> hann (size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<float> frame (2 * size);
    std::vector<Window> windows;

    for (size_t start = 0; start + size <= samples.size(); start += (size_t) hop)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::copy_n (samples.begin() + (std::ptrdiff_t) start, size, frame.begin());

        double energy = 0.0;
        for (int i = 0; i < size; ++i)
            energy += (double) frame[(size_t) i] * (double) frame[(size_t) i];

        hann.multiplyWithWindowingTable (frame.data(), size);
        fft.performFrequencyOnlyForwardTransform (frame.data());

        double weighted = 0.0, total = 0.0;
        for (int bin = 1; bin < size / 2; ++bin)
        {
            weighted += bin * sampleRate / size * (double) frame[(size_t) bin];
            total += (double) frame[(size_t) bin];
        }

        windows.push_back ({ (double) start / sampleRate, std::sqrt (energy / size), total > 0.0 ? weighted / total : 0.0 });
    }

    return windows;
}

/** How many times the series turns between rising and falling by more than the given step: a slow
    wave turns twice a period, a level that settles or drifts one way never. */
int countSwings (const std::vector<double>& series, double step)
{
    int swings = 0, direction = 0;
    auto low = series.empty() ? 0.0 : series.front();
    auto high = low;

    for (const auto value : series)
    {
        if (direction == 0)
        {
            low = std::min (low, value);
            high = std::max (high, value);

            if (value - low > step)
            {
                direction = 1;
                high = value;
            }
            else if (high - value > step)
            {
                direction = -1;
                low = value;
            }
        }
        else if (direction > 0)
        {
            high = std::max (high, value);

            if (high - value > step)
            {
                ++swings;
                direction = -1;
                low = value;
            }
        }
        else
        {
            low = std::min (low, value);

            if (value - low > step)
            {
                ++swings;
                direction = 1;
                high = value;
            }
        }
    }

    return swings;
}

void writeWav (const std::vector<float>& samples, double sampleRate, const juce::String& name)
{
    const auto file = tessel::test::outputFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 16, {}, 0));

    if (writer != nullptr)
    {
        const float* channels[] { samples.data() };
        writer->writeFromFloatArrays (channels, 1, (int) samples.size());
    }
}
} // namespace

TEST (DesktopRun, AKeyHeldInTheMainWindowPlaysGlassLeadIntoJackAndTheRingsTiltSweepsItsSound)
{
    if (const auto reason = reasonNotToRun (true); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    const PrivateXServer x;
    ASSERT_TRUE (x.getName().isNotEmpty()) << "Xvfb did not start";
    app_test::setKeyRepeat (false); // a held key stays one key press

    const PrivateJackServer jack;
    ASSERT_TRUE (jack.getName().isNotEmpty()) << "jackd did not start";
    JackRecorder recorder (jack.getName(), 30.0);
    ASSERT_TRUE (recorder.isOpen());

    const tessel::test::TemporaryFolder home;
    auto environment = homeEnvironment (home.get());
    environment["DISPLAY"] = x.getName();
    environment["JACK_DEFAULT_SERVER"] = jack.getName();
    environment["TESSEL_SIMULATED_RINGS"] = "2";
    ChildProcess tessel ({ TESSEL_APP_BINARY }, environment);
    const auto pid = tessel.getPid();

    // 1. Its JACK client comes up under the program's name, with its outputs on the playback ports as
    //    other JACK programs do.
    ASSERT_TRUE (waitUntil ([&] { return recorder.hasPort ("Tessel:out_1") && recorder.hasPort ("Tessel:out_2"); }, 30000))
        << "no JACK client named Tessel";
    EXPECT_TRUE (waitUntil ([&] { return recorder.getConnections ("Tessel:out_1").contains ("system:playback_1")
                                         && recorder.getConnections ("Tessel:out_2").contains ("system:playback_2"); },
                            10000))
        << "the outputs are not on the playback ports";
    ASSERT_TRUE (recorder.connectFrom ("Tessel:out_1"));

    // 2. The window shows and both rings have connected and taken their presets.
    ASSERT_TRUE (waitUntil ([&] { return ! app_test::findViewableWindowOfProcess (pid).isEmpty(); }, 30000))
        << "no window showed";
    ASSERT_TRUE (waitUntil ([&] { return countLogLines (home.get(), "Number of standalone presets") >= 2; }, 30000))
        << "the simulated rings did not connect";

    // 3. Nothing is played yet: the output is silent.
    recorder.start();
    ASSERT_TRUE (waitUntil ([&] { return recorder.getRecordedSeconds() >= 0.5; }, 10000));
    const auto before = recorder.stop();
    EXPECT_LT (juce::FloatVectorOperations::findMaximum (before.data(), (int) before.size()), 1.0e-4f);

    // 4. "a" held in the main window plays C3. It is held until the spectrum has swung three times
    //    (one and a half periods of the rings' wave), however slowly a loaded machine lets the wave go.
    struct Sweep
    {
        double loudestRms = 0.0, lowHz = 0.0, highHz = 0.0;
        int swings = 0;
    };

    const auto measure = [sampleRate = recorder.getSampleRate()] (const std::vector<float>& samples)
    {
        Sweep sweep;
        std::vector<double> centroids;

        for (const auto& window : analyse (samples, sampleRate))
        {
            sweep.loudestRms = std::max (sweep.loudestRms, window.rms);

            if (window.seconds >= 0.5) // past the attack
                centroids.push_back (window.centroidHz);
        }

        if (! centroids.empty())
        {
            const auto [low, high] = std::minmax_element (centroids.begin(), centroids.end());
            sweep.lowHz = *low;
            sweep.highHz = *high;
            sweep.swings = countSwings (centroids, 0.3 * (*high - *low));
        }

        return sweep;
    };

    recorder.start();
    ASSERT_TRUE (app_test::pressKeyInProcessWindow (pid, "a", true));
    Sweep sweep;
    waitUntil ([&]
               {
                   sweep = measure (recorder.getRecorded());
                   return sweep.swings >= 3 && sweep.highHz > 1.5 * sweep.lowHz;
               },
               40000, 500);
    ASSERT_TRUE (app_test::pressKeyInProcessWindow (pid, "a", false));
    const auto played = recorder.stop();
    writeWav (played, recorder.getSampleRate(), "desktop/glass-lead-held-a.wav");

    std::cout << "held " << (double) played.size() / recorder.getSampleRate() << " s: spectral centroid from "
              << sweep.lowHz << " Hz to " << sweep.highHz << " Hz, " << sweep.swings
              << " swings, loudest window RMS " << sweep.loudestRms << std::endl;
    EXPECT_GT (sweep.loudestRms, 0.003) << "the held key is not heard";
    EXPECT_GT (sweep.highHz, 1.5 * sweep.lowHz) << "the spectrum does not follow the tilt";
    EXPECT_GE (sweep.swings, 3) << "the spectrum does not sweep up and down";

    // 5. Ctrl+Q quits, saving the processor state.
    ASSERT_TRUE (app_test::typeKeyIntoProcessWindow (pid, "q", true));
    EXPECT_EQ (tessel.waitForExit (20000), 0) << "Ctrl+Q did not quit";

    EXPECT_TRUE (readSettings (home.get())->containsKey ("filterState"));
}
