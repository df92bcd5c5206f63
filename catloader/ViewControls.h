/*
 * Holds each control of the main window as a public member of one of seven control types given as
 * template parameters, and answers every MainView accessor with a reference to the matching
 * member. The Form and its handlers reach these controls only through MainView, so they see the
 * same controls whichever derived view supplies the types. The returned references and pointers
 * stay valid only while the view object lives.
 */
#pragma once

// The window's controls as members of the given kinds, with the accessors
// MainView asks for. The in-memory view and the Qt window's view both derive
// from it, each with its own kind of control.

#include "MainView.h"

namespace catloader {

// Each parameter type must bind to its view interface, e.g. Edit to EditView& and Grid to
// GridView&, or the overrides below do not compile.
template <class Edit, class Chooser, class ListBox, class Label, class GroupBox, class Button, class Grid>
class ViewControls : public MainView {
public:
    Edit e_DB, e_PAss, e_File;
    Chooser cb_naim, cb_barcode, cb_izm, cb_warranty, cb_SKU, cb_Comment, cb_group, cb_Price;
    Chooser cb_Spr_Izm, cb_Spr_Warranty, cb_SprGroup;
    // The header-row chooser has its own accessor but is left out of choosers().
    Chooser cb_HeaderRow;
    ListBox lb_Izm, lb_Warranty, lb_Group;
    Label label10, lblSpecGroop_, lblStatus_;
    GroupBox groupBox1, groupBox2, groupBox5;
    Button b_SelectFile, b_Upload_EdIzm, b_Upload_Warranty, b_LoadGroup;
    Grid sg_preview;

    EditView& E_DB() override { return e_DB; }
    EditView& edPAss() override { return e_PAss; }
    EditView& E_File() override { return e_File; }
    ChooserView& CB_naim() override { return cb_naim; }
    ChooserView& CB_barcode() override { return cb_barcode; }
    ChooserView& CB_izm() override { return cb_izm; }
    ChooserView& CB_warranty() override { return cb_warranty; }
    ChooserView& CB_SKU() override { return cb_SKU; }
    ChooserView& CB_Comment() override { return cb_Comment; }
    ChooserView& CB_group() override { return cb_group; }
    ChooserView& CB_Price() override { return cb_Price; }
    ChooserView& CB_Spr_Izm() override { return cb_Spr_Izm; }
    ChooserView& CB_Spr_Warranty() override { return cb_Spr_Warranty; }
    ChooserView& CB_SprGroup() override { return cb_SprGroup; }
    ChooserView& CB_HeaderRow() override { return cb_HeaderRow; }
    // Maps a goods column to its chooser, e.g. Field::Price gives cb_Price. Field::Group breaks
    // out of the switch to the final return, and so does any Field value not listed, so every
    // other value yields cb_group. The reference choosers (cb_Spr_*, cb_SprGroup) are not
    // reachable here.
    ChooserView& columnChooser(Field f) override {
        switch (f) {
        case Field::Name:
            return cb_naim;
        case Field::Barcode:
            return cb_barcode;
        case Field::Unit:
            return cb_izm;
        case Field::Warranty:
            return cb_warranty;
        case Field::Article:
            return cb_SKU;
        case Field::Comment:
            return cb_Comment;
        case Field::Price:
            return cb_Price;
        case Field::Group:
            break;
        }
        return cb_group;
    }
    // Eleven choosers, including the reference ones but not cb_HeaderRow.
    std::vector<ChooserView*> choosers() override {
        // The order in which the window declares its components.
        return {&cb_naim,    &cb_barcode,      &cb_izm,   &cb_warranty, &cb_SKU,  &cb_Comment,
                &cb_Spr_Izm, &cb_Spr_Warranty, &cb_group, &cb_SprGroup, &cb_Price};
    }
    ListBoxView& LB_Izm() override { return lb_Izm; }
    ListBoxView& LB_Warranty() override { return lb_Warranty; }
    ListBoxView& LB_Group() override { return lb_Group; }
    LabelView& Label10() override { return label10; }
    LabelView& lblSpecGroop() override { return lblSpecGroop_; }
    LabelView& lblStatus() override { return lblStatus_; }
    GroupBoxView& GroupBox1() override { return groupBox1; }
    GroupBoxView& GroupBox2() override { return groupBox2; }
    GroupBoxView& GroupBox5() override { return groupBox5; }
    ButtonView& B_SelectFile() override { return b_SelectFile; }
    ButtonView& B_Upload_EdIzm() override { return b_Upload_EdIzm; }
    ButtonView& B_Upload_Warranty() override { return b_Upload_Warranty; }
    ButtonView& B_LoadGroup() override { return b_LoadGroup; }
    GridView& SG_preview() override { return sg_preview; }
};

} // namespace catloader
