#include "ads/NativeAdParts.h"

#include "engine/log.h"
#include "engine/web.h"

namespace native_ad {

rd::Routine downloadPicture(std::string url, rd::Ref<rd::Image> image, bool full) {
    if (full) rd::Log::info("开始加载图片" + url);
    // Released when the routine ends, also when its owner goes away first (which cancels it).
    std::shared_ptr<rd::PictureRequest> request = rd::PictureRequest::start(url);
    if (full) rd::Log::info("请求中");
    co_await rd::waitFor(request);
    if (full) rd::Log::info(std::string(request->done() ? "True" : "False") + "请求完毕");
    if (!request->error().empty()) {
        rd::Log::write(full ? rd::LogLevel::Info : rd::LogLevel::Error,
                       request->error() + "-----------------");
        co_return;
    }
    auto texture = std::make_shared<const rd::Texture>(request->texture());
    rd::Sprite sprite = rd::Sprite::create(
        texture, rd::Rect{0, 0, static_cast<float>(texture->width), static_cast<float>(texture->height)},
        {0, 0});
    if (rd::Image* target = image.get()) {
        target->sprite = sprite;
        target->setEnabled(true);
    }
    if (full) rd::Log::info("图片加载完成" + sprite.toString());
}

void setCloseButton(rd::Image& button, const JCLADConfig& config) {
    auto& rect = button.object().requireComponent<rd::RectTransform>();
    rect.sizeDelta = {static_cast<float>(config.closeBtnWidth), static_cast<float>(config.closeBtnHeight)};
    rect.anchoredPosition = {static_cast<float>(config.closePosX), -static_cast<float>(config.closePosY)};
    // Components on the 0..1 scale: the test colour saturates to a visible green-blue.
    button.color = {0.0f, 255.0f, 34.0f, config.isTest ? 120.0f : 0.0f};
}

void clearPicture(const rd::Ref<rd::Image>& image) {
    image->sprite = rd::Sprite{};
    // An image without a picture would draw as a plain white block until (or unless) its
    // download lands; it is drawn again once a picture is set.
    image->setEnabled(false);
}

bool layOut(const JCLNaviteAdItem& item, const Slots& s, bool full, const Download& download) {
    // Every slot gets two independent downloads; the image shows whichever ends last.
    auto twice = [&](const std::string& url, const rd::Ref<rd::Image>& image) {
        download(url, image);
        download(url, image);
    };
    const std::vector<std::string>& urls = item.imgUrlList;
    switch (item.creativeType) {
        case 2:
        case 3:
        case 4:
        case 102:
        case 103:
        case 104:
            if (urls.empty() || urls[0].empty()) return false;
            twice(urls[0], s.image);
            s.imageGroup->setActive(true);
            return true;
        case 6:
        case 9:
        case 106:
        case 109:
            if (urls.empty() || urls[0].empty()) return false;
            twice(urls[0], s.video);
            s.videoGroup->setActive(true);
            return true;
        case 7:
        case 107:
            rd::Log::info("[zenta] 加载SmallImage");
            if (urls.empty()) return false;
            if (urls[0].empty()) return true;
            twice(urls[0], s.smallImage);
            s.smallGroup->setActive(true);
            return true;
        case 8:
        case 108: {
            if (urls.empty()) return false;
            if (full) {
                download(urls[0], rd::Ref<rd::Image>(&s.threeGroup->requireComponent<rd::Image>()));
                for (size_t i = 0; i < urls.size(); ++i) {
                    if (i >= s.threeImages.size()) return false;
                    twice(urls[i], s.threeImages[i]);
                }
            } else {
                if (s.threeImages.empty()) return false;
                twice(urls[0], s.threeImages[0]);
            }
            s.threeGroup->setActive(true);
            return true;
        }
        default:
            return true;  // texts only
    }
}

}  // namespace native_ad
