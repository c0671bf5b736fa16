/*
 * Gives a meter its starting look: the widget's runtime class picks one branch, which sets that
 * class's properties and returns true, and the texts share one font.
 */
#include "meters/MainWindowDesign.h"

#include "meters/CentreScaleMeter.h"
#include "meters/LedsMeter.h"
#include "meters/LogoImage.h"
#include "meters/LoudnessStrip.h"
#include "meters/PeekMeter.h"

QFont DesignFont() {
    QFont f(QStringLiteral("Times New Roman"));
    // A size in pixels does not follow the screen's DPI. The loudness strip takes only the face
    // from this font, as it fits its own pixel sizes.
    f.setPixelSize(15);
    return f;
}

bool ApplyMainWindowDesign(QWidget& Control) {
    if (auto* m = qobject_cast<TPeekMeter*>(&Control)) {
        m->SetMax(255);
        // The level that counts as 0 dB; six dB down halves it, so the zones set below change near
        // 248 (0), 175 (-3) and 139 (-5).
        m->SetRef(248);
        m->SetAjdB1(0);
        m->SetAjdB2(-3);
        m->SetAjdB3(-5);
        m->SetLedSpace(1);
        m->SetLedSize(2);
        // A new peak holds for six drawing steps, then falls by 12 a step.
        m->SetPeekDelai(6);
        m->SetPeekSpeed(12);
        m->SetBackColor(clBlack);
        m->SetBorder(bsNone);
        m->SetKind(sbVertical);
        m->SetCaption(QString());
        m->SetFont(DesignFont());
        m->SetFontColor(clWhite);
        return true;
    }
    if (auto* m = qobject_cast<TCentreScaleMeter*>(&Control)) {
        m->SetValue(50);
        m->SetMax(100);
        m->SetLedSpace(1);
        m->SetLedSize(2);
        m->SetBackColor(clBlack);
        m->SetBorder(bsNone);
        m->SetFont(DesignFont());
        m->SetFontColor(clWhite);
        return true;
    }
    if (auto* m = qobject_cast<TLedsMeter*>(&Control)) {
        m->SetValue(127);
        m->SetMax(255);
        m->SetLedSpace(1);
        m->SetLedSize(1);
        m->SetBackColor(clBlack);
        m->SetBorder(bsNone);
        m->SetOnColor(clLime);
        m->SetCaption(QStringLiteral("Mono"));
        m->SetFont(DesignFont());
        m->SetFontColor(clWhite);
        return true;
    }
    if (auto* m = qobject_cast<TLoudnessStrip*>(&Control)) {
        m->SetBackColor(clBlack);
        m->SetFont(DesignFont());
        m->SetFontColor(clWhite);
        return true;
    }
    if (auto* m = qobject_cast<TLogoImage*>(&Control)) {
        m->SetBackColor(clBlack);
        return true;
    }
    return false;
}
