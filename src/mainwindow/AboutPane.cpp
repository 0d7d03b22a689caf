/*
 * Builds the about page as one centred column: the brand mark, the product name drawn by
 * TrademarkedText, the running version, a tagline and a link to the site. Equal stretches above
 * and below keep the group in the vertical middle whatever the pane's height. Version and tagline
 * take the placeholder text colour, so they read as secondary to the name.
 */
#include "mainwindow/AboutPane.h"

#include "install/BuildValues.h"
#include "install/Updater.h"
#include "looks/BrandMark.h"
#include "looks/LinkLabel.h"
#include "looks/TrademarkedText.h"
#include "mainwindow/DashboardCard.h"
#include "platform/Wording.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kVersionSize = 12;
constexpr int kTaglineSize = 13;
constexpr int kLinkSize = 12;

} // namespace

AboutPane::AboutPane(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(kSpacing);
    column->addStretch(1);
    auto* mark = new BrandMark(kMarkSize, this);
    column->addWidget(mark, 0, Qt::AlignHCenter);

    m_name = new TrademarkedText(QStringLiteral("Quorvane"), DashboardCard::font(int(kNameSize), QFont::Bold),
                                 QFont::Medium, this);
    column->addWidget(m_name, 0, Qt::AlignHCenter);

    m_version = DashboardCard::plainLabel(QStringLiteral("Version ") + Updater::currentVersion(),
                                          DashboardCard::font(kVersionSize), this);
    m_version->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_version, 0, Qt::AlignHCenter);

    // The tagline passes through Wording::of before it is shown.
    m_tagline =
        DashboardCard::plainLabel(Wording::of(QStringLiteral("Dictation and reading that never leave your Mac.")),
                                  DashboardCard::font(kTaglineSize), this);
    m_tagline->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_tagline, 0, Qt::AlignHCenter);

    const QUrl site = BuildValues::site();
    // The link's text is only the site's host; the click and Return open the whole URL.
    m_link = new LinkLabel(site, site.host(), this);
    m_link->setFont(DashboardCard::font(kLinkSize));
    column->addWidget(m_link, 0, Qt::AlignHCenter);
    column->addStretch(1);
}
