// Test entry point for everything that touches the framework: the GUI initialiser
// gives the tests a message manager, so timers and asynchronous updates can run.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
