#include "scenes/start_scene_parts.h"

#include "menu/centred_backdrop.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/ui_builder.h"
#include "table/table_geometry.h"

namespace bs::scenes::start {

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

/// The backdrop: the table picture seen through a dark veil.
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
        fit.tableCentreShare = table.pivot.x + table::kTableCentre.x * table.pixelsPerUnit / table.rect.z;
    }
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
