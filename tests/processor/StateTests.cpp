// The saved state a host stores with its project: layout of the blob, exact round
// trips, and the rules for blobs that are damaged or come from elsewhere.
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

using namespace testutil;

namespace
{
juce::String xmlTextOf (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int)blob.getSize() - 9);
}

juce::String paramsXml (const juce::String& rootName, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + rootName + ">" + children + "</" + rootName + ">";
}

juce::String entry (const char* id, const juce::String& value)
{
    return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

// A processor whose parameters are all away from their defaults, so that a restore
// that wrongly resets or keeps a value shows.
void moveEveryParameter (OstrelBrevikAudioProcessor& p)
{
    setParameter (p, ParamIDs::gain, 12.5f);
    setParameter (p, ParamIDs::hp, 333.33f);
    setParameter (p, ParamIDs::tone, 0.77f);
    setParameter (p, ParamIDs::drive, 17.0f);
    setParameter (p, ParamIDs::out, -7.25f);
    setParameter (p, ParamIDs::temp, 61.0f);
    setParameter (p, ParamIDs::volt, 14.5f);
    setParameter (p, ParamIDs::volt300, 0.0f);
    setParameter (p, ParamIDs::osEnable, 1.0f);
    setParameter (p, ParamIDs::instLine, 1.0f);
    setParameter (p, ParamIDs::boost, 1.0f);
    setParameter (p, ParamIDs::osX4, 1.0f);
    setParameter (p, ParamIDs::tubeType, 0.0f);
}
} // namespace

TEST (SavedState, NewInstanceSavesEveryDefault)
{
    OstrelBrevikAudioProcessor p;
    const auto xml = juce::parseXML (xmlTextOf (saveState (p)));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    EXPECT_EQ (xml->getNumAttributes(), 0);
    EXPECT_EQ (xml->getNumChildElements(), 13);

    for (const auto& info : parameterTable)
    {
        const auto* child = xml->getChildByAttribute ("id", info.id);
        ASSERT_NE (child, nullptr) << info.id;
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumAttributes(), 2);
        EXPECT_FLOAT_EQ ((float)child->getDoubleAttribute ("value", -999.0), info.defaultValue) << info.id;
    }
}

TEST (SavedState, BlobLayoutIsMagicLengthSingleLineXmlAndTerminator)
{
    OstrelBrevikAudioProcessor p;
    moveEveryParameter (p);
    const auto blob = saveState (p);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*)bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32)blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = xmlTextOf (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.containsChar (0));
}

TEST (SavedState, RoundTripIntoAFreshInstanceIsExact)
{
    OstrelBrevikAudioProcessor source;
    moveEveryParameter (source);
    const auto saved = saveState (source);

    OstrelBrevikAudioProcessor restored;
    loadState (restored, saved);
    EXPECT_EQ (allValues (restored), allValues (source));
    EXPECT_EQ (saveState (restored), saved);
}

TEST (SavedState, DamagedBlobsChangeNothing)
{
    const auto validText = paramsXml ("PARAMS", entry (ParamIDs::gain, "1"));
    auto shortBlob = makeStateBlob (validText);
    shortBlob.setSize (8);
    auto zeroAtTextStart = makeStateBlob (validText);
    static_cast<char*> (zeroAtTextStart.getData())[8] = 0;
    // Blobs around raw bytes: text that is not UTF-8, text whose last character is cut
    // off after its first byte, and a tag name with a letter in an over-long form.
    const auto rawBlob = [] (const char* text, int length)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt (length);
        out.write (text, (size_t)length);
        out.writeByte (0);
        return block;
    };
    const char notUtf8[] = "<?xml version=\"1.0\"?><PARAMS><PARAM id=\"gain\" value=\"1\"/>\xff\xfe</PARAMS>";
    const char cutOff[] = "<PARAMS><PARAM id=\"gain\" value=\"1\"/></PARAMS>\xc3";
    const char overLong[] = "<PARAMS><PAR\xc1\x8d id=\"gain\" value=\"1\"/></PARAMS>";

    std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        {"empty", juce::MemoryBlock()},
        {"eight bytes", shortBlob},
        {"wrong magic", makeStateBlob (validText, (int)validText.getNumBytesAsUTF8(), 0x21324357)},
        {"length zero", makeStateBlob (validText, 0)},
        {"length negative", makeStateBlob (validText, -5)},
        {"not xml", makeStateBlob ("this is not a saved state")},
        {"unfinished xml", makeStateBlob (validText.dropLastCharacters (12))},
        {"zero byte at offset 8", zeroAtTextStart},
        // A damaged or crafted project: bytes that are not UTF-8, a character cut off by
        // the end of the data, a character in a form the framework would save cut short,
        // and a processing instruction inside the tree.
        {"not UTF-8", rawBlob (notUtf8, (int)sizeof (notUtf8) - 1)},
        {"cut-off character", rawBlob (cutOff, (int)sizeof (cutOff) - 1)},
        {"over-long character", rawBlob (overLong, (int)sizeof (overLong) - 1)},
        {"processing instruction in the tree",
         makeStateBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS><PARAM id=\"gain\" value=\"1\"/>"
                        "<?x?>a</PARAMS>")},
        // The whole of a damaged project's chunk: a character reference cut off by the end
        // of the data, where the framework's reader steps past the end looking for its ';'.
        {"unfinished character reference", juce::MemoryBlock ("VC2!\xd0\x01\x00\x00<S>&#x", 14)},
    };
    // References the framework's reader takes unsafely or turns into no character.
    for (const auto* reference : {"&", "&#x", "&#;", "&#x;", "&#x41", "&#65", "&#0;", "&#x110000;", "&#-5;",
                                  "&nbsp;", "&AMP;", "&#X41;", "&#xFFFFFFFFF;"})
        cases.emplace_back (reference, makeStateBlob (paramsXml (
                                           "PARAMS", juce::String ("<PARAM id=\"gain\" value=\"1\" note=\"") +
                                                         reference + "\"/>")));

    for (const auto& [name, blob] : cases)
    {
        OstrelBrevikAudioProcessor p;
        moveEveryParameter (p);
        const auto before = allValues (p);
        const auto stateBefore = saveState (p);

        loadState (p, blob);

        EXPECT_EQ (allValues (p), before) << name;
        EXPECT_EQ (saveState (p), stateBefore) << name;
    }
}

TEST (SavedState, CharactersTheFrameworkWritesAsReferencesReadBack)
{
    // The framework saves control characters and everything beyond ASCII as "&#N;", so an
    // entry holding them (here one it does not know) must come back from its own save.
    OstrelBrevikAudioProcessor p;
    loadState (
        p, makeStateBlob (paramsXml ("PARAMS", entry (ParamIDs::gain, "7") +
                                                   "<PARAM id=\"o&#23;ut&#xD800;&#x1F3B8;\" value=\"1\"/>")));
    ASSERT_EQ (parameterValue (p, ParamIDs::gain), 7.0f);

    const auto saved = saveState (p);
    OstrelBrevikAudioProcessor reopened;
    setParameter (reopened, ParamIDs::gain, 1.0f);
    loadState (reopened, saved);

    EXPECT_EQ (parameterValue (reopened, ParamIDs::gain), 7.0f);
    EXPECT_EQ (saveState (reopened), saved);
}

TEST (SavedState, LengthBeyondTheDataIsCutToTheBytesSupplied)
{
    const auto text = paramsXml ("PARAMS", entry (ParamIDs::drive, "11"));
    auto blob = makeStateBlob (text, 1 << 20);
    blob.setSize (8 + text.getNumBytesAsUTF8()); // no terminator either

    OstrelBrevikAudioProcessor p;
    loadState (p, blob);
    EXPECT_FLOAT_EQ (parameterValue (p, ParamIDs::drive), 11.0f);
}

TEST (SavedState, ForeignRootIsAdoptedAndWrittenBack)
{
    OstrelBrevikAudioProcessor p;
    loadState (p, makeStateBlob (paramsXml ("OLDPEDAL", entry (ParamIDs::tone, "0.25"))));

    EXPECT_FLOAT_EQ (parameterValue (p, ParamIDs::tone), 0.25f);
    const auto xml = juce::parseXML (xmlTextOf (saveState (p)));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OLDPEDAL");
    EXPECT_EQ (xml->getNumChildElements(), 13);
}

TEST (SavedState, MissingEntryKeepsItsValueAndEntryWithoutValueResets)
{
    OstrelBrevikAudioProcessor p;
    moveEveryParameter (p);
    const auto before = allValues (p);

    loadState (p, makeStateBlob (paramsXml ("PARAMS", entry (ParamIDs::drive, "4") + "<PARAM id=\"gain\"/>" +
                                                          entry ("noSuchKnob", "3"))));

    auto expected = before;
    expected[ParamIDs::drive] = 4.0f;
    expected[ParamIDs::gain] = 6.0f;
    EXPECT_EQ (allValues (p), expected);

    // The kept values are also what the next save writes.
    OstrelBrevikAudioProcessor again;
    loadState (again, saveState (p));
    EXPECT_EQ (allValues (again), expected);
}

TEST (SavedState, RestoredValuesAreClampedAndSnappedToTheStep)
{
    OstrelBrevikAudioProcessor p;
    loadState (p, makeStateBlob (
                      paramsXml ("PARAMS", entry (ParamIDs::hp, "1300") + entry (ParamIDs::tone, "0.123"))));

    EXPECT_FLOAT_EQ (parameterValue (p, ParamIDs::hp), 1200.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, ParamIDs::tone), 0.12f);
}

TEST (Programs, OneUnnamedProgram)
{
    OstrelBrevikAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    p.setCurrentProgram (5);
    p.changeProgramName (0, "Crunch");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
}
