// Capability flags: one per OpenGL and GLU version and per known GL, GLU and WGL extension,
// set by DetectGLCapabilities from the current context.
//
// The upper-case names (GL_ARB_multisample, GL_VERSION_1_2...) are macros of the system's
// OpenGL headers, so the flags live in three records under the name without its API
// prefix: GLFlags.ARB_multisample stands for GL_ARB_multisample, GLUFlags.VERSION_1_3 for
// GLU_VERSION_1_3, WGLFlags.ARB_pbuffer for WGL_ARB_pbuffer (a leading digit gets an
// underscore: GLFlags._3DFX_multisample).
#pragma once

#include <string>

namespace engine3d {

// Each entry pairs a field name with the exact text to look for, and the list is expanded twice
// with a different X: in TGLFlags to declare the field, and in SetGLCapabilities to fill it.
// X(ARB_multisample, "GL_ARB_multisample") becomes "bool ARB_multisample = false;" and then
// "GLFlags.ARB_multisample = HasGLExtension(GLExtensions, ...)". One new entry is therefore enough
// for a new flag, and it cannot be declared without being detected. Names must be unique within
// the list, since they become members of one struct. Every line except the last needs its closing
// backslash, with nothing after it, or the macro ends early.
#define ENGINE3D_GL_EXTENSION_FLAGS(X) \
  X(ARB_color_buffer_float, "GL_ARB_color_buffer_float") X(ARB_compatibility, "GL_ARB_compatibility") \
  X(ARB_copy_buffer, "GL_ARB_copy_buffer") X(ARB_depth_buffer_float, "GL_ARB_depth_buffer_float") \
  X(ARB_depth_clamp, "GL_ARB_depth_clamp") X(ARB_depth_texture, "GL_ARB_depth_texture") \
  X(ARB_draw_buffers, "GL_ARB_draw_buffers") X(ARB_draw_buffers_blend, "GL_ARB_draw_buffers_blend") \
  X(ARB_draw_elements_base_vertex, "GL_ARB_draw_elements_base_vertex") \
  X(ARB_draw_instanced, "GL_ARB_draw_instanced") \
  X(ARB_fragment_coord_conventions, "GL_ARB_fragment_coord_conventions") \
  X(ARB_fragment_program, "GL_ARB_fragment_program") \
  X(ARB_fragment_program_shadow, "GL_ARB_fragment_program_shadow") \
  X(ARB_fragment_shader, "GL_ARB_fragment_shader") X(ARB_framebuffer_object, "GL_ARB_framebuffer_object") \
  X(ARB_framebuffer_sRGB, "GL_ARB_framebuffer_sRGB") X(ARB_geometry_shader4, "GL_ARB_geometry_shader4") \
  X(ARB_half_float_pixel, "GL_ARB_half_float_pixel") X(ARB_half_float_vertex, "GL_ARB_half_float_vertex") \
  X(ARB_imaging, "GL_ARB_imaging") X(ARB_instanced_arrays, "GL_ARB_instanced_arrays") \
  X(ARB_map_buffer_range, "GL_ARB_map_buffer_range") X(ARB_matrix_palette, "GL_ARB_matrix_palette") \
  X(ARB_multisample, "GL_ARB_multisample") X(ARB_multitexture, "GL_ARB_multitexture") \
  X(ARB_occlusion_query, "GL_ARB_occlusion_query") X(ARB_pixel_buffer_object, "GL_ARB_pixel_buffer_object") \
  X(ARB_point_parameters, "GL_ARB_point_parameters") X(ARB_point_sprite, "GL_ARB_point_sprite") \
  X(ARB_provoking_vertex, "GL_ARB_provoking_vertex") X(ARB_sample_shading, "GL_ARB_sample_shading") \
  X(ARB_seamless_cube_map, "GL_ARB_seamless_cube_map") X(ARB_shader_objects, "GL_ARB_shader_objects") \
  X(ARB_shader_texture_lod, "GL_ARB_shader_texture_lod") \
  X(ARB_shading_language_100, "GL_ARB_shading_language_100") X(ARB_shadow, "GL_ARB_shadow") \
  X(ARB_shadow_ambient, "GL_ARB_shadow_ambient") X(ARB_sync, "GL_ARB_sync") \
  X(ARB_texture_border_clamp, "GL_ARB_texture_border_clamp") \
  X(ARB_texture_buffer_object, "GL_ARB_texture_buffer_object") \
  X(ARB_texture_compression, "GL_ARB_texture_compression") \
  X(ARB_texture_compression_rgtc, "GL_ARB_texture_compression_rgtc") \
  X(ARB_texture_cube_map, "GL_ARB_texture_cube_map") \
  X(ARB_texture_cube_map_array, "GL_ARB_texture_cube_map_array") \
  X(ARB_texture_env_add, "GL_ARB_texture_env_add") X(ARB_texture_env_combine, "GL_ARB_texture_env_combine") \
  X(ARB_texture_env_crossbar, "GL_ARB_texture_env_crossbar") \
  X(ARB_texture_env_dot3, "GL_ARB_texture_env_dot3") X(ARB_texture_float, "GL_ARB_texture_float") \
  X(ARB_texture_gather, "GL_ARB_texture_gather") \
  X(ARB_texture_mirrored_repeat, "GL_ARB_texture_mirrored_repeat") \
  X(ARB_texture_multisample, "GL_ARB_texture_multisample") \
  X(ARB_texture_non_power_of_two, "GL_ARB_texture_non_power_of_two") \
  X(ARB_texture_query_lod, "GL_ARB_texture_query_lod") X(ARB_texture_rectangle, "GL_ARB_texture_rectangle") \
  X(ARB_texture_rg, "GL_ARB_texture_rg") X(ARB_transpose_matrix, "GL_ARB_transpose_matrix") \
  X(ARB_uniform_buffer_object, "GL_ARB_uniform_buffer_object") \
  X(ARB_vertex_array_bgra, "GL_ARB_vertex_array_bgra") \
  X(ARB_vertex_array_object, "GL_ARB_vertex_array_object") X(ARB_vertex_blend, "GL_ARB_vertex_blend") \
  X(ARB_vertex_buffer_object, "GL_ARB_vertex_buffer_object") X(ARB_vertex_program, "GL_ARB_vertex_program") \
  X(ARB_vertex_shader, "GL_ARB_vertex_shader") X(ARB_window_pos, "GL_ARB_window_pos") \
  X(_3DFX_multisample, "GL_3DFX_multisample") X(_3DFX_tbuffer, "GL_3DFX_tbuffer") \
  X(_3DFX_texture_compression_FXT1, "GL_3DFX_texture_compression_FXT1") \
  X(ATI_texture_compression_3dc, "GL_ATI_texture_compression_3dc") X(ATI_draw_buffers, "GL_ATI_draw_buffers") \
  X(ATI_texture_float, "GL_ATI_texture_float") X(ATI_texture_mirror_once, "GL_ATI_texture_mirror_once") \
  X(EXT_abgr, "GL_EXT_abgr") X(EXT_bgra, "GL_EXT_bgra") X(EXT_bindable_uniform, "GL_EXT_bindable_uniform") \
  X(EXT_blend_color, "GL_EXT_blend_color") X(EXT_blend_equation_separate, "GL_EXT_blend_equation_separate") \
  X(EXT_blend_func_separate, "GL_EXT_blend_func_separate") X(EXT_blend_logic_op, "GL_EXT_blend_logic_op") \
  X(EXT_blend_minmax, "GL_EXT_blend_minmax") X(EXT_blend_subtract, "GL_EXT_blend_subtract") \
  X(EXT_Cg_shader, "GL_EXT_Cg_shader") X(EXT_clip_volume_hint, "GL_EXT_clip_volume_hint") \
  X(EXT_compiled_vertex_array, "GL_EXT_compiled_vertex_array") X(EXT_copy_texture, "GL_EXT_copy_texture") \
  X(EXT_depth_bounds_test, "GL_EXT_depth_bounds_test") X(EXT_draw_buffers2, "GL_EXT_draw_buffers2") \
  X(EXT_draw_instanced, "GL_EXT_draw_instanced") X(EXT_draw_range_elements, "GL_EXT_draw_range_elements") \
  X(EXT_fog_coord, "GL_EXT_fog_coord") X(EXT_framebuffer_blit, "GL_EXT_framebuffer_blit") \
  X(EXT_framebuffer_multisample, "GL_EXT_framebuffer_multisample") \
  X(EXT_framebuffer_object, "GL_EXT_framebuffer_object") X(EXT_framebuffer_sRGB, "GL_EXT_framebuffer_sRGB") \
  X(EXT_geometry_shader4, "GL_EXT_geometry_shader4") \
  X(EXT_gpu_program_parameters, "GL_EXT_gpu_program_parameters") X(EXT_gpu_shader4, "GL_EXT_gpu_shader4") \
  X(EXT_multi_draw_arrays, "GL_EXT_multi_draw_arrays") X(EXT_multisample, "GL_EXT_multisample") \
  X(EXT_packed_depth_stencil, "GL_EXT_packed_depth_stencil") X(EXT_packed_float, "GL_EXT_packed_float") \
  X(EXT_packed_pixels, "GL_EXT_packed_pixels") X(EXT_paletted_texture, "GL_EXT_paletted_texture") \
  X(EXT_pixel_buffer_object, "GL_EXT_pixel_buffer_object") X(EXT_polygon_offset, "GL_EXT_polygon_offset") \
  X(EXT_rescale_normal, "GL_EXT_rescale_normal") X(EXT_secondary_color, "GL_EXT_secondary_color") \
  X(EXT_separate_specular_color, "GL_EXT_separate_specular_color") X(EXT_shadow_funcs, "GL_EXT_shadow_funcs") \
  X(EXT_shared_texture_palette, "GL_EXT_shared_texture_palette") \
  X(EXT_stencil_clear_tag, "GL_EXT_stencil_clear_tag") X(EXT_stencil_two_side, "GL_EXT_stencil_two_side") \
  X(EXT_stencil_wrap, "GL_EXT_stencil_wrap") X(EXT_texture3D, "GL_EXT_texture3D") \
  X(EXT_texture_array, "GL_EXT_texture_array") X(EXT_texture_buffer_object, "GL_EXT_texture_buffer_object") \
  X(EXT_texture_compression_latc, "GL_EXT_texture_compression_latc") \
  X(EXT_texture_compression_rgtc, "GL_EXT_texture_compression_rgtc") \
  X(EXT_texture_compression_s3tc, "GL_EXT_texture_compression_s3tc") \
  X(EXT_texture_cube_map, "GL_EXT_texture_cube_map") X(EXT_texture_edge_clamp, "GL_EXT_texture_edge_clamp") \
  X(EXT_texture_env_add, "GL_EXT_texture_env_add") X(EXT_texture_env_combine, "GL_EXT_texture_env_combine") \
  X(EXT_texture_env_dot3, "GL_EXT_texture_env_dot3") \
  X(EXT_texture_filter_anisotropic, "GL_EXT_texture_filter_anisotropic") \
  X(EXT_texture_integer, "GL_EXT_texture_integer") X(EXT_texture_lod, "GL_EXT_texture_lod") \
  X(EXT_texture_lod_bias, "GL_EXT_texture_lod_bias") \
  X(EXT_texture_mirror_clamp, "GL_EXT_texture_mirror_clamp") X(EXT_texture_object, "GL_EXT_texture_object") \
  X(EXT_texture_rectangle, "GL_EXT_texture_rectangle") X(EXT_texture_sRGB, "GL_EXT_texture_sRGB") \
  X(EXT_texture_shared_exponent, "GL_EXT_texture_shared_exponent") X(EXT_timer_query, "GL_EXT_timer_query") \
  X(EXT_transform_feedback, "GL_EXT_transform_feedback") X(EXT_vertex_array, "GL_EXT_vertex_array") \
  X(HP_occlusion_test, "GL_HP_occlusion_test") X(IBM_rasterpos_clip, "GL_IBM_rasterpos_clip") \
  X(KTX_buffer_region, "GL_KTX_buffer_region") X(MESA_resize_buffers, "GL_MESA_resize_buffers") \
  X(NV_blend_square, "GL_NV_blend_square") X(NV_conditional_render, "GL_NV_conditional_render") \
  X(NV_fence, "GL_NV_fence") X(NV_float_buffer, "GL_NV_float_buffer") \
  X(NV_fog_distance, "GL_NV_fog_distance") X(NV_light_max_exponent, "GL_NV_light_max_exponent") \
  X(NV_multisample_filter_hint, "GL_NV_multisample_filter_hint") \
  X(NV_occlusion_query, "GL_NV_occlusion_query") X(NV_point_sprite, "GL_NV_point_sprite") \
  X(NV_primitive_restart, "GL_NV_primitive_restart") X(NV_register_combiners, "GL_NV_register_combiners") \
  X(NV_texgen_reflection, "GL_NV_texgen_reflection") \
  X(NV_texture_compression_vtc, "GL_NV_texture_compression_vtc") \
  X(NV_texture_env_combine4, "GL_NV_texture_env_combine4") X(NV_texture_rectangle, "GL_NV_texture_rectangle") \
  X(NV_texture_shader, "GL_NV_texture_shader") X(NV_texture_shader2, "GL_NV_texture_shader2") \
  X(NV_texture_shader3, "GL_NV_texture_shader3") X(NV_transform_feedback, "GL_NV_transform_feedback") \
  X(NV_vertex_array_range, "GL_NV_vertex_array_range") X(NV_vertex_array_range2, "GL_NV_vertex_array_range2") \
  X(NV_vertex_program, "GL_NV_vertex_program") X(NV_depth_buffer_float, "GL_NV_depth_buffer_float") \
  X(NV_copy_image, "GL_NV_copy_image") X(SGI_color_matrix, "GL_SGI_color_matrix") \
  X(SGIS_generate_mipmap, "GL_SGIS_generate_mipmap") X(SGIS_multisample, "GL_SGIS_multisample") \
  X(SGIS_texture_border_clamp, "GL_SGIS_texture_border_clamp") \
  X(SGIS_texture_color_mask, "GL_SGIS_texture_color_mask") \
  X(SGIS_texture_edge_clamp, "GL_SGIS_texture_edge_clamp") X(SGIS_texture_lod, "GL_SGIS_texture_lod") \
  X(SGIX_depth_texture, "GL_SGIX_depth_texture") X(SGIX_shadow, "GL_SGIX_shadow") \
  X(SGIX_shadow_ambient, "GL_SGIX_shadow_ambient") \
  X(AMD_vertex_shader_tessellator, "GL_AMD_vertex_shader_tessellator") X(WIN_swap_hint, "GL_WIN_swap_hint")

// Filled from the GLU extension text, not the GL one, though by the same HasGLExtension lookup.
// The comparison is case-sensitive, so the capitals of GLU_EXT_TEXTURE must stay as they are.
#define ENGINE3D_GLU_EXTENSION_FLAGS(X) \
  X(EXT_nurbs_tessellator, "GLU_EXT_nurbs_tessellator") X(EXT_object_space_tess, "GLU_EXT_object_space_tess") \
  X(EXT_TEXTURE, "GLU_EXT_TEXTURE")

// Expanded in SetWGLCapabilities, apart from the GL and GLU lists, because the WGL text comes from
// its own entry point and can be read again alone. Some field names, such as ARB_multisample and
// EXT_framebuffer_sRGB, also occur in the GL list; they do not clash because each list fills its
// own struct. ARB_extensions_string is looked up in the text like the others, not derived from the
// presence of the entry point.
#define ENGINE3D_WGL_EXTENSION_FLAGS(X) \
  X(ARB_buffer_region, "WGL_ARB_buffer_region") X(ARB_create_context, "WGL_ARB_create_context") \
  X(ARB_create_context_profile, "WGL_ARB_create_context_profile") \
  X(ARB_extensions_string, "WGL_ARB_extensions_string") X(ARB_framebuffer_sRGB, "WGL_ARB_framebuffer_sRGB") \
  X(ARB_make_current_read, "WGL_ARB_make_current_read") X(ARB_multisample, "WGL_ARB_multisample") \
  X(ARB_pbuffer, "WGL_ARB_pbuffer") X(ARB_pixel_format, "WGL_ARB_pixel_format") \
  X(ARB_pixel_format_float, "WGL_ARB_pixel_format_float") X(ARB_render_texture, "WGL_ARB_render_texture") \
  X(ATI_pixel_format_float, "WGL_ATI_pixel_format_float") X(EXT_framebuffer_sRGB, "WGL_EXT_framebuffer_sRGB") \
  X(EXT_pixel_format_packed_float, "WGL_EXT_pixel_format_packed_float") \
  X(EXT_swap_control, "WGL_EXT_swap_control")

// Entries carry the required major and minor number in place of a text, so X takes three arguments
// here and cannot be shared with the extension lists. The flags are cumulative: "2.1.2" parses to
// 2 and 1, which sets VERSION_1_0 to VERSION_2_1 and leaves VERSION_3_0 and later false.
// VERSION_1_5 is among those set because its major number 1 is below 2, so the minor numbers are
// not compared. A version above the last entry sets them all. The numbers must agree with the
// field name by hand, as nothing checks them.
#define ENGINE3D_GL_VERSION_FLAGS(X)                                                             \
  X(VERSION_1_0, 1, 0) X(VERSION_1_1, 1, 1) X(VERSION_1_2, 1, 2) X(VERSION_1_3, 1, 3)           \
  X(VERSION_1_4, 1, 4) X(VERSION_1_5, 1, 5) X(VERSION_2_0, 2, 0) X(VERSION_2_1, 2, 1)           \
  X(VERSION_3_0, 3, 0) X(VERSION_3_1, 3, 1) X(VERSION_3_2, 3, 2)

// Compared with the GLU version, which is numbered independently of the GL one: a text starting
// "1.2" sets VERSION_1_1 and VERSION_1_2 but not VERSION_1_3. VERSION_1_1 is set true afterwards
// in any case, so it holds even when the GLU text is empty or unreadable.
#define ENGINE3D_GLU_VERSION_FLAGS(X) X(VERSION_1_1, 1, 1) X(VERSION_1_2, 1, 2) X(VERSION_1_3, 1, 3)

// The members come from the lists above, so a search for a flag's declaration leads to its list
// entry. Each starts false, which is what lets ClearGLCapabilities reset the record by assigning a
// fresh one.
struct TGLFlags {
// Takes the two numbers only to match the three-argument entries; they are used when the flags are
// set, not when they are declared.
#define ENGINE3D_VERSION_FLAG(n, major, minor) bool n = false;
// Drops the text in the same way, as only the field name matters for the declaration. Both helper
// macros stay defined until the last of the three structs has used them.
#define ENGINE3D_EXTENSION_FLAG(n, text) bool n = false;
  // Versions and extensions share this struct, so a name may not occur in both lists. The VERSION_
  // prefix keeps them apart.
  ENGINE3D_GL_VERSION_FLAGS(ENGINE3D_VERSION_FLAG)
  ENGINE3D_GL_EXTENSION_FLAGS(ENGINE3D_EXTENSION_FLAG)
};

// A struct apart from TGLFlags because the short names collide: VERSION_1_1, VERSION_1_2 and
// VERSION_1_3 exist for GL and for GLU with different meanings. GLFlags.VERSION_1_3 says nothing
// about GLUFlags.VERSION_1_3.
struct TGLUFlags {
  // Reuses the helper macros defined inside TGLFlags. The preprocessor ignores struct scope, so
  // they are still visible here, but only while this struct stands below that one.
  ENGINE3D_GLU_VERSION_FLAGS(ENGINE3D_VERSION_FLAG)
  ENGINE3D_GLU_EXTENSION_FLAGS(ENGINE3D_EXTENSION_FLAG)
};

// Holds extension flags only, as there is no list of WGL versions. The record can be refreshed by
// DetectWGLCapabilities without touching the GL and GLU flags.
struct TWGLFlags {
  // Last use of the helper macros. They are removed right after it so that they do not leak into
  // the files that include this header; a further flag struct has to come before the removal.
  ENGINE3D_WGL_EXTENSION_FLAGS(ENGINE3D_EXTENSION_FLAG)
#undef ENGINE3D_VERSION_FLAG
#undef ENGINE3D_EXTENSION_FLAG
};

// Process-wide; they describe the most recently detected context.
extern TGLFlags GLFlags;
// Written together with GLFlags by SetGLCapabilities, so after a detection both describe the same
// context.
extern TGLUFlags GLUFlags;
// Can be newer than the other two records, since SetWGLCapabilities changes this one alone.
// SetGLCapabilities leaves it as it was, so a caller giving its own texts must call both setters
// to replace everything.
extern TWGLFlags WGLFlags;

// Major and minor number of a version text ("2.1.2 vendor words" gives 2 and 1); 0 and 0
// when the text has no digit on both sides of its first ".".
void ParseGLVersion(const std::string& Text, int& Major, int& Minor);
// Required major.minor is at most the parsed major.minor.
bool VersionAtLeast(int NeedMajor, int NeedMinor, int Major, int Minor);

// Whole-name membership in a blank-separated extension list. (Comparing whole names
// matters: GL_NV_texture_shader2 does not stand for GL_NV_texture_shader, and the first
// name of the list counts like any other.)
bool HasGLExtension(const std::string& Extensions, const std::string& Name);
// Applies the same lookup as HasGLExtension; only the list passed in differs. An empty Name or an
// empty list gives false, and extra blanks between names or at either end do no harm.
bool HasWGLExtension(const std::string& Extensions, const std::string& Name);

// Sets every version and extension flag from the current context, then the WGL flags.
void DetectGLCapabilities();
// Sets the WGL flags from wglGetExtensionsStringARB of the current device (all false when
// that entry point is missing).
void DetectWGLCapabilities();
// Sets the flags from given texts instead of the current context.
void SetGLCapabilities(const std::string& GLVersion, const std::string& GLExtensions,
                       const std::string& GLUVersion, const std::string& GLUExtensions);
// Every WGL flag is assigned, not only those found, so flags of an earlier context do not linger.
// An empty text therefore turns them all off, which is how DetectWGLCapabilities reports a missing
// entry point or a null result.
void SetWGLCapabilities(const std::string& WGLExtensions);
// All flags false, as before any detection.
void ClearGLCapabilities();

}  // namespace engine3d
