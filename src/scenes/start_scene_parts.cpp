#include "scenes/start_scene_parts.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "menu/centred_backdrop.h"
#include "menu/backdrop_field_layout.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/texture.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/ui_builder.h"
#include "table/table_geometry.h"

namespace bs::scenes::start {

namespace {
/// How far down the menu's player bar reaches (avatar, name, "Change name"), canvas units.
constexpr float kPlayerBarDepth = 124.0f;
}  // namespace

const Color kFelt = Color::fromBytes(12, 70, 52);
const Color kGold = Color::fromBytes(245, 200, 90);
const Color kPanel = Color::fromBytes(10, 28, 24, 230);

void makeCamera(Scene& scene) {
    GameObject& cam = scene.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0.f, 0.f, -10.f});
    auto& c = cam.addComponent<Camera>();
    c.orthographicSize = 5.12f;
    c.backgroundColor = kFelt;
}

namespace {

/// The sprite's picture turned a quarter counter-clockwise: its right end up,
/// its top to the left, as the match camera shows the table on a tall screen.
Sprite quarterTurned(const Sprite& s) {
    if (!s.valid() || s.rect.z <= 0.f || s.rect.w <= 0.f) return {};
    const int x0 = int(s.rect.x), y0 = int(s.rect.y), w = int(s.rect.z), h = int(s.rect.w);
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    const std::vector<uint8_t>& src = s.texture->pixels();
    const int srcW = s.texture->width();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Source (x, y) lands at column y, row w-1-x of the h-wide copy.
            const size_t from = (size_t(y0 + y) * size_t(srcW) + size_t(x0 + x)) * 4;
            const size_t to = (size_t(w - 1 - x) * size_t(h) + size_t(y)) * 4;
            for (int k = 0; k < 4; ++k) px[to + k] = src[from + k];
        }
    Sprite t = Sprite::fromTexture(std::make_shared<Texture>(h, w, std::move(px)), s.pixelsPerUnit, s.name + "_upright");
    t.pivot = {1.f - s.pivot.y, s.pivot.x};
    return t;
}

/// Every table style's upright copy, made once.
const Sprite& uprightTable(const Sprite& level) {
    static std::vector<std::pair<const Texture*, Sprite>> made;
    for (const auto& [from, turned] : made)
        if (from == level.texture.get()) return turned;
    made.emplace_back(level.texture.get(), quarterTurned(level));
    return made.back().second;
}

}  // namespace

/// The backdrop: the table picture seen through a dark veil. On a tall screen
/// the table stands upright and the title and panels lie along its playing field.
GameObject& backdrop(Scene& scene, Transform& canvas) {
    const Sprite table = art::tableSprite(1);
    GameObject& bg = ui::rect(scene, canvas, "Background", {0.5f, 0.5f}, {0.f, 0.f}, {1200.f, 600.f});
    Image& img = ui::image(bg, table, Color{0.55f, 0.55f, 0.55f, 1.f});
    img.raycastTarget = false;
    img.preserveAspect = true;  // round pockets at any window shape
    auto& fit = bg.addComponent<CentredBackdrop>();
    if (table.rect.z > 0.f && table.rect.w > 0.f) {
        fit.pictureAspect = table.rect.z / table.rect.w;
        // The picture's pivot is the world origin; the table's middle lies
        // a little off it.
        const auto shareX = [&](float x) { return table.pivot.x + x * table.pixelsPerUnit / table.rect.z; };
        const auto shareY = [&](float y) { return table.pivot.y + y * table.pixelsPerUnit / table.rect.w; };
        fit.tableCentreShare = shareX(table::kTableCentre.x);
        fit.tableCentreShareY = shareY(table::kTableCentre.y);
        const float c = table::kCushionWidth;
        fit.fieldShare = {shareX(table::kHeadCushionX - c), shareY(table::kBottomCushionY - c),
                          shareX(table::kFootCushionX + c), shareY(table::kTopCushionY + c)};
        fit.widePicture = table;
        fit.tallPicture = uprightTable(table);
    }
    // Upright, the side pockets cut the field in two. The start screen puts
    // the title in the upper half and hangs its panels from just below the
    // side pockets; the menu's title goes to the top end, the online column
    // below it, the play panel in the lower half (the corner pockets beyond
    // each end).
    //
    // Level, the side pockets stand in the middle of the long rails: the
    // title goes under the top one, the panels below it, clear of the bottom
    // one, and whatever goes beside them (the wallet's buttons, the online
    // column) between the panels and the right-hand corner pockets.
    auto& layout = bg.addComponent<BackdropFieldLayout>();
    // With height to spare (4:3) the title goes above the table and the
    // panels take the whole field's height.
    fit.sinkWide = true;
    if (scene.name() == "Menu") {
        // The player bar runs across the top of the screen, above the table.
        fit.topMarginWide = kPlayerBarDepth;
        // Beside the play panel the online column takes the right-hand end
        // of the field up to the title, which keeps to the top.
        layout.pieces = {{"GameTitle", 0.69f, 0.5f, 0.16f, {0.12f, 0.76f, 0.88f, 0.925f}, true, true},
                       {"OnlinePanel", 0.13f, 0.5f, 0.30f, {0.695f, 0.12f, 0.94f, 0.748f}, true, false,
                        {0.66f, 0.12f, 0.935f, 0.88f}},
                       {"PlayPanel", -0.555f, 0.5f, 0.30f, {0.26f, 0.09f, 0.68f, 0.735f}, true, false,
                        {0.08f, 0.09f, 0.64f, 0.91f}}};
    } else {
        const glm::vec4 panelBox{0.22f, 0.09f, 0.78f, 0.65f}, roomyPanelBox{0.2f, 0.09f, 0.78f, 0.91f};
        layout.pieces = {{"GameTitle", 0.5f, 0.5f, 0.0f, {0.08f, 0.68f, 0.92f, 0.91f}, true, true},
                       {"LoadingText", -0.4f, 0.5f, 0.0f, {0.2f, 0.3f, 0.8f, 0.45f}},
                       {"ChoicePanel", -0.14f, 1.f, 0.0f, panelBox, true, false, roomyPanelBox},
                       {"EmailLoginPanel", -0.14f, 1.f, 0.0f, panelBox, true, false, roomyPanelBox},
                       {"RegisterPanel", -0.14f, 1.f, 0.0f, panelBox, true, false, roomyPanelBox},
                       {"ResetPasswordPanel", -0.14f, 1.f, 0.0f, panelBox, true, false, roomyPanelBox},
                       {"SocialLoginPanel", -0.14f, 1.f, 0.0f, panelBox, true, false, roomyPanelBox},
                       {"ButtonWalletLogin", 0.0f, 0.5f, 0.0f, {0.79f, 0.50f, 0.98f, 0.64f}, false},
                       {"ButtonWalletRegister", 0.0f, 0.5f, 0.0f, {0.79f, 0.35f, 0.98f, 0.49f}, false}};
    }
    // The player bar on a narrow screen: the name stops short of "Sign out",
    // the coins go under it, right of "Change name".
    if (scene.name() == "Menu")
        layout.moves = {{"PlayerName", {0.f, 1.f}, {0.f, 1.f}, {104.f, -24.f}, {330.f, 40.f}},
                      {"CoinsBox", {1.f, 1.f}, {0.5f, 0.5f}, {-140.f, -112.f}, {230.f, 56.f}}};
    return bg;
}

/// The title across the screen's width (shrinking to fit a narrow one).
GameObject& title(Scene& scene, Transform& parent, float y) {
    GameObject& t = ui::rect(scene, parent, "GameTitle", {0.5f, 0.5f}, {0.f, y}, {900.f, 140.f});
    t.getComponent<RectTransform>()->set({0.f, 0.5f}, {1.f, 0.5f}, {0.5f, 0.5f}, {0.f, y}, {-48.f, 140.f});
    ui::text(t, "BREAKSHOT", 110, kGold, TextAnchor::MiddleCenter, true).bestFit = true;
    GameObject& sub = ui::rect(scene, t.transform(), "Subtitle", {0.5f, 0.f}, {0.f, -18.f}, {900.f, 40.f});
    sub.getComponent<RectTransform>()->set({0.f, 0.f}, {1.f, 0.f}, {0.5f, 0.5f}, {0.f, -18.f}, {0.f, 40.f});
    ui::text(sub, "eight-ball pool", 30, Color{0.85f, 0.95f, 0.9f, 1.f}).bestFit = true;
    return t;
}

}  // namespace bs::scenes::start
