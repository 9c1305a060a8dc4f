// The window as the framework gives it to a screen reader: its accessibility tree, read node
// by node in the order a listener moves through it, each node with its role, title, value,
// help, state and actions.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace ostrel::accessibility
{
struct Node
{
    juce::AccessibilityHandler* handler = nullptr;
    int depth = 0;
    juce::String role; // "slider", "toggle button", ...
    juce::String title;
    juce::String value; // empty where the node has none
    juce::String help;
    juce::StringArray states;  // "checked", "focused", ...
    juce::StringArray actions; // "press", "toggle", ...
};

juce::String roleName (juce::AccessibilityRole role);

Node describe (juce::AccessibilityHandler& handler, int depth = 0);

// The root, then each child's subtree in the framework's order.
std::vector<Node> readTree (juce::AccessibilityHandler& root);

// One line per node, indented by depth: role, "title", value, [states], {actions}, (help).
juce::String formatTree (const std::vector<Node>& nodes);
} // namespace ostrel::accessibility
