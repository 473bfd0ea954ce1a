#pragma once
// The friend picker of the compose view: the friends of one SNS in sections by the first
// letter of their spelling under a letters-bar header, a search bar filtering by spelling, and
// a pick that posts "Nitification" with the friend and closes the picker 0.1 s later. The
// compose view hides while the picker shows. Main thread only.
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "nubo4/nubo4_overlays.h"
#include "vk/notification_center.h"
#include "vk/table_view.h"
#include "vk/text_input.h"
#include "vk/view.h"

namespace vk {
class Image;
class Label;
}  // namespace vk

namespace nubo4 {

class Nubo4WBFriendsView : public vk::View,
                           public vk::TableViewDataSource,
                           public vk::TableViewDelegate,
                           public vk::SearchBarDelegate,
                           public UITouchBlockerDelegate {
public:
    static constexpr double kHideAfterPickSeconds = 0.1;

    static Nubo4WBFriendsView* newInstance(const std::string& snsType, const std::string& snsName,
                                           const Json::Value& friends);
    ~Nubo4WBFriendsView() override;
    const char* className() const override { return "Nubo4WBFriendsView"; }

    vk::View* prevView() const { return m_prevView.get(); }
    void setPrevView(vk::View* view) { m_prevView.set(view); }
    void setKeyboardShowingOnParentView(bool showing) { m_keyboardOnParent = showing; }

    bool show(bool animated);
    void hide(bool animated);
    void hide() { hide(false); }

    // The section keys in order and the rows shown (the search result in search mode).
    const std::vector<std::string>& sectionKeys() const { return m_keys; }
    const std::map<std::string, std::vector<Json::Value>>& sections() const { return m_sections; }
    const std::vector<Json::Value>& filteredListContent() const { return m_filtered; }
    bool isSearching() const { return m_search; }
    vk::TableView* dataTable() const { return m_table; }
    vk::SearchBar* searchBar() const { return m_searchBar; }
    vk::Label* titleLabel() const { return m_title; }
    vk::View* containerView() const { return m_container; }
    // Picks the friend of the row, as a tap does.
    void pickRow(const vk::IndexPath& path);

    // Table.
    bool implements(vk::TableViewDataSource::Op op) const override;
    int numberOfSections(vk::TableView* table) override;
    int numberOfRows(vk::TableView* table, int section) override;
    vk::TableViewCell* cellForRow(vk::TableView* table, const vk::IndexPath& path) override;
    std::string titleForHeader(vk::TableView* table, int section) override;
    using vk::TableViewDelegate::implements;
    bool implements(vk::TableViewDelegate::Op op) const override;
    float heightForRow(vk::TableView* table, const vk::IndexPath& path) override;
    float heightForHeader(vk::TableView* table, int section) override;
    vk::View* viewForHeader(vk::TableView* table, int section) override;
    void didSelectRow(vk::TableView* table, const vk::IndexPath& path) override;
    // Search bar, touch blocker.
    bool implements(vk::SearchBarDelegate::Op op) const override;
    void searchBarTextDidChange(vk::SearchBar* bar, const std::string& text) override;
    void searchBarSearchButtonClicked(vk::SearchBar* bar) override;
    bool implements(UITouchBlockerDelegate::Op op) const override { return op == Op_Began; }
    void blockerTouchesBegan(const vk::Touch& touch) override;

private:
    Nubo4WBFriendsView() = default;
    void build();
    void getData();
    void search(const std::string& text);
    void fitView();
    const Json::Value* friendAt(const vk::IndexPath& path) const;
    void onBack(cocos2d::CCObject* sender);
    void keyboardWillShow(const vk::Notification& notification);
    void keyboardWillHide(const vk::Notification& notification);

    std::string m_snsId;
    std::string m_snsName;
    Json::Value m_friends{Json::arrayValue};
    std::map<std::string, std::vector<Json::Value>> m_sections;
    std::vector<std::string> m_keys;
    std::vector<Json::Value> m_filtered;
    bool m_search = false;
    vk::Image* m_headerImage = nullptr;  // retained
    float m_headerHeight = 0;
    cocos2d::CCWeakRef<vk::View> m_prevView;
    bool m_keyboardOnParent = false;
    bool m_keyboardShowing = false;
    bool m_picked = false;
    Nubo4UITouchEventBlocker* m_overlay = nullptr;
    vk::View* m_container = nullptr;
    vk::Label* m_title = nullptr;
    vk::TableView* m_table = nullptr;
    vk::SearchBar* m_searchBar = nullptr;
};

}  // namespace nubo4
