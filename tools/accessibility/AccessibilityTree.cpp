#include "AccessibilityTree.h"

namespace ostrel::accessibility
{
juce::String roleName (juce::AccessibilityRole role)
{
    using Role = juce::AccessibilityRole;
    switch (role)
    {
        case Role::button:
            return "button";
        case Role::toggleButton:
            return "toggle button";
        case Role::radioButton:
            return "radio button";
        case Role::comboBox:
            return "combo box";
        case Role::image:
            return "image";
        case Role::slider:
            return "slider";
        case Role::label:
            return "label";
        case Role::staticText:
            return "static text";
        case Role::editableText:
            return "editable text";
        case Role::menuItem:
            return "menu item";
        case Role::menuBar:
            return "menu bar";
        case Role::popupMenu:
            return "popup menu";
        case Role::table:
            return "table";
        case Role::tableHeader:
            return "table header";
        case Role::column:
            return "column";
        case Role::row:
            return "row";
        case Role::cell:
            return "cell";
        case Role::hyperlink:
            return "hyperlink";
        case Role::list:
            return "list";
        case Role::listItem:
            return "list item";
        case Role::tree:
            return "tree";
        case Role::treeItem:
            return "tree item";
        case Role::progressBar:
            return "progress bar";
        case Role::group:
            return "group";
        case Role::dialogWindow:
            return "dialog window";
        case Role::window:
            return "window";
        case Role::scrollBar:
            return "scroll bar";
        case Role::tooltip:
            return "tooltip";
        case Role::splashScreen:
            return "splash screen";
        case Role::ignored:
            return "ignored";
        case Role::unspecified:
            return "unspecified";
    }
    return "unknown";
}

Node describe (juce::AccessibilityHandler& handler, int depth)
{
    Node node;
    node.handler = &handler;
    node.depth = depth;
    node.role = roleName (handler.getRole());
    node.title = handler.getTitle();
    node.help = handler.getHelp();
    if (auto* value = handler.getValueInterface())
        node.value = value->getCurrentValueAsString();

    const auto state = handler.getCurrentState();
    const std::pair<bool, const char*> flags[] = {{state.isCheckable(), "checkable"},
                                                  {state.isChecked(), "checked"},
                                                  {state.isFocused(), "focused"},
                                                  {state.isSelected(), "selected"},
                                                  {state.isExpandable(), "expandable"}};
    for (const auto& [set, name] : flags)
        if (set)
            node.states.add (name);

    using Action = juce::AccessibilityActionType;
    const std::pair<Action, const char*> actions[] = {{Action::press, "press"},
                                                      {Action::toggle, "toggle"},
                                                      {Action::focus, "focus"},
                                                      {Action::showMenu, "showMenu"}};
    for (const auto& [type, name] : actions)
        if (handler.getActions().contains (type))
            node.actions.add (name);
    return node;
}

namespace
{
void readSubtree (juce::AccessibilityHandler& handler, int depth, std::vector<Node>& nodes)
{
    nodes.push_back (describe (handler, depth));
    for (auto* child : handler.getChildren())
        readSubtree (*child, depth + 1, nodes);
}
} // namespace

std::vector<Node> readTree (juce::AccessibilityHandler& root)
{
    std::vector<Node> nodes;
    readSubtree (root, 0, nodes);
    return nodes;
}

juce::String formatTree (const std::vector<Node>& nodes)
{
    juce::String text;
    for (const auto& node : nodes)
    {
        auto line = juce::String::repeatedString ("  ", node.depth) + node.role;
        if (node.title.isNotEmpty())
            line << " \"" << node.title << "\"";
        if (node.value.isNotEmpty())
            line << " = " << node.value;
        if (!node.states.isEmpty())
            line << " [" << node.states.joinIntoString (", ") << "]";
        if (!node.actions.isEmpty())
            line << " {" << node.actions.joinIntoString (", ") << "}";
        if (node.help.isNotEmpty())
            line << " (" << node.help << ")";
        text << line << "\n";
    }
    return text;
}
} // namespace ostrel::accessibility
