// Chrome bat-handle toggle switch standing in its hex nut, seen from straight above.
// Units are millimetres; y is up out of the enclosure's top, x to the right of the
// picture, z towards its top edge.
//   LeverOn=1   the lever thrown to the right (on); otherwise to the upper left (off)
//   MaskPass=1  every part flat white on black: the picture's alpha channel
#version 3.7;

#ifndef (LeverOn) #declare LeverOn = 0; #end
#ifndef (MaskPass) #declare MaskPass = 0; #end

global_settings {
    assumed_gamma 1.0
    max_trace_level 12
}

camera {
    perspective
    location <0, 62, 0>
    direction <0, -1, 0>
    up <0, 0, 1>
    right <1, 0, 0>
    angle 17.6
}

#if (MaskPass)
    background { rgb 0 }
    #declare Chrome = texture { pigment { rgb 1 } finish { emission 1 diffuse 0 } }
    #declare SatinChrome = Chrome
    #declare ThreadChrome = Chrome
#else
    // A large soft key light from the upper left and a dim fill from the lower right.
    light_source {
        <-60, 90, 60> color rgb 1.1
        area_light <18, 0, 0>, <0, 0, 18>, 6, 6 adaptive 1 circular orient
    }
    light_source { <70, 60, -40> color rgb 0.3 shadowless }

    // What the chrome reflects, invisible to the camera itself: the pedal's red-orange
    // top all around, a dim room, the dark photographer overhead, a soft box to the
    // upper left and a window strip to the right.
    disc {
        <0, -0.01, 0>, y, 45
        pigment { rgb <0.62, 0.36, 0.27> }
        finish { ambient 0 diffuse 0 emission 1 }
        no_image
        no_shadow
    }
    sphere {
        0, 400
        hollow
        pigment {
            gradient y
            color_map {
                [0.00 rgb <0.10, 0.07, 0.05>]
                [0.55 rgb <0.30, 0.27, 0.25>]
                [0.70 rgb <0.70, 0.70, 0.72>]
                [0.88 rgb <0.55, 0.55, 0.57>]
                [1.00 rgb <0.25, 0.25, 0.26>]
            }
            scale 400
        }
        finish { ambient 0 diffuse 0 emission 1 }
        no_image
        no_shadow
    }
    #declare Glow = finish { ambient 0 diffuse 0 emission 1 }
    box { <-260, 80, 60>, <-90, 260, 230> pigment { rgb 2.6 } finish { Glow } no_image no_shadow }
    box { <150, 30, -220>, <175, 170, 40> pigment { rgb 1.3 } finish { Glow } no_image no_shadow }
    box { <-30, 130, -200>, <30, 132, -120> pigment { rgb 1.1 } finish { Glow } no_image no_shadow }
    // A ring of ceiling light round the camera.
    difference {
        cylinder { <0, 150, 0>, <0, 151, 0>, 110 }
        cylinder { <0, 149, 0>, <0, 152, 0>, 9 }
        pigment { rgb 1.25 } finish { Glow } no_image no_shadow
    }
    // Two tall bright panels close by on either side: the long highlights on the lever.
    box { <-90, -30, -80>, <-80, 70, 80> pigment { rgb 1.8 } finish { Glow } no_image no_shadow }
    box { <80, -30, -60>, <90, 60, 90> pigment { rgb 1.2 } finish { Glow } no_image no_shadow }
    box { <-60, -30, 80>, <60, 60, 90> pigment { rgb 1.4 } finish { Glow } no_image no_shadow }

    #declare Chrome = texture {
        pigment { rgb <0.82, 0.83, 0.85> }
        finish {
            ambient 0 diffuse 0.05
            reflection { 0.75 metallic }
            specular 0.9 roughness 0.0012 metallic
            brilliance 2
        }
    }
    // The nut is nickel plated and tumbled: bright, but satin rather than mirror.
    #declare SatinChrome = texture {
        pigment { rgb <0.74, 0.74, 0.76> }
        normal { bumps 0.12 scale 0.05 }
        finish {
            ambient 0 diffuse 0.55 brilliance 1.4
            reflection { 0.22 metallic }
            specular 0.5 roughness 0.03 metallic
        }
    }
    #declare ThreadChrome = texture {
        pigment { rgb <0.78, 0.78, 0.80> }
        normal { granite 0.05 scale 0.5 }
        finish {
            ambient 0 diffuse 0.35
            reflection { 0.5 metallic }
            specular 0.7 roughness 0.004 metallic
        }
    }
#end

// Hex nut, 11 mm across the flats: a flat top with a 30-degree chamfer round its corners.
#declare NutAcrossFlats = 11.0;
#declare NutHeight = 2.6;
#declare ChamferRadius = 5.25;
#declare HexNut = intersection {
    #for (i, 0, 2)
        box { <-NutAcrossFlats / 2, 0, -20>, <NutAcrossFlats / 2, NutHeight, 20> rotate y * (60 * i) }
    #end
    cone {
        <0, NutHeight + ChamferRadius * 0.577, 0>, 0,
        <0, NutHeight - 3, 0>, ChamferRadius + 3 / 0.577
    }
    texture { SatinChrome }
}

// Threaded bushing rising through the nut, with a rounded lip round its mouth.
#declare BushingRadius = 3.05;
#declare BushingTop = NutHeight + 1.7;
#declare Bushing = difference {
    union {
        cylinder { <0, 0, 0>, <0, BushingTop - 0.3, 0>, BushingRadius }
        torus { BushingRadius - 0.3, 0.3 translate y * (BushingTop - 0.3) }
        cylinder { <0, 0, 0>, <0, BushingTop, 0>, BushingRadius - 0.3 }
        #for (k, 0, 4)
            torus { BushingRadius - 0.04, 0.12 translate y * (NutHeight + 0.2 + k * 0.3) }
        #end
    }
    cylinder { <0, 1, 0>, <0, BushingTop + 1, 0>, 1.6 }
    texture { ThreadChrome }
}

// The bat-handle lever: a slim stem flaring to a rounded end, pivoting in the bushing.
#declare LeverLength = 9.6;
#declare Lever = union {
    sphere { 0, 1.5 }
    cone { <0, 0, 0>, 1.0, <0, LeverLength, 0>, 1.75 }
    sphere { <0, LeverLength, 0>, 1.75 }
    texture { Chrome }
}

// Tightened by hand, the nut stops at no particular angle. Only the lever throws a shadow:
// the nut and bushing sit too low for one worth rendering.
object { HexNut rotate y * 13 no_shadow }
object { Bushing no_shadow }
object {
    Lever
    #if (LeverOn)
        rotate z * -36
    #else
        rotate z * 36 rotate y * 40
    #end
    translate y * (BushingTop - 1.2)
}
